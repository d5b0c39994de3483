// Device set-up with its fall-backs, the fixed state, the release of every object, the
// frame and the recovery of a lost device.
#include "viewer/viewer_app.h"

#include "math/vector_math.h"

namespace {

constexpr D3DCOLOR CLEAR_COLOR = 0xFF0000FF;  // opaque blue
constexpr DWORD AMBIENT_LIGHT = 0xE0E0E0E0;

template <typename Interface>
void ReleaseSlot(Interface*& slot) {
    if (slot != nullptr) {
        slot->Release();
        slot = nullptr;
    }
}

}  // namespace

// ready starts at 1, and SetUpDevice clears it only when HAL creation with software vertex
// processing also fails. FillSceneBuffers then returns E_FAIL, because ready is 0 or a buffer is
// missing; neither result is checked here.
ViewerApp::ViewerApp(HWND window) : ready(1), window(window) {
    // Failures are reported by the set-up itself (message boxes, WM_DESTROY); what was not
    // created stays null and is never touched.
    SetUpDevice(this->window);
    FillSceneBuffers();
}

ViewerApp::~ViewerApp() { ReleaseAll(); }

// Steps run in order: the Direct3D object, the display mode, the present parameters, the device
// with its fall-backs, the projection, the fixed states, the light, the material, the scene
// resources, and last the tween clock. An early return leaves every later member null.
HRESULT ViewerApp::SetUpDevice(HWND window) {
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (d3d == nullptr) return E_FAIL;

    D3DDISPLAYMODE mode = {};
    if (FAILED(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return E_FAIL;

    // presentParams is a member because RecoverDevice passes the same parameters to Reset. The
    // back buffer takes the desktop's current format.
    presentParams = {};
    presentParams.Windowed = TRUE;
    presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParams.BackBufferFormat = mode.Format;
    presentParams.EnableAutoDepthStencil = TRUE;
    presentParams.AutoDepthStencilFormat = D3DFMT_D16;

    // device is written only on success, so a failed attempt leaves it null for the next try.
    auto createDevice = [&](D3DDEVTYPE type, DWORD vertexProcessing) {
        IDirect3DDevice8* created = nullptr;
        const HRESULT result =
            d3d->CreateDevice(D3DADAPTER_DEFAULT, type, window, vertexProcessing, &presentParams, &created);
        if (SUCCEEDED(result)) device = created;
        return result;
    };

    // If the HAL cannot render the desktop format in a window, the reference rasterizer with
    // software vertex processing is used. Otherwise the HAL with hardware vertex processing is
    // tried first, then the HAL with software vertex processing.
    if (FAILED(d3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, mode.Format, TRUE))) {
        MessageBoxA(window, "Trying Software Rasterizer", "HAL Not Available", MB_OK);
        const HRESULT result = createDevice(D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        if (FAILED(result)) return result;
    } else if (FAILED(createDevice(D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING))) {
        MessageBoxA(window, "Trying SW Vertex Processing", "HW Vertex Processing Not Available", MB_OK);
        const HRESULT result = createDevice(D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        if (FAILED(result)) {
            MessageBoxA(window, "Could not create D3D Device, Giving up---", "Video Initialization Failed", MB_OK);
            PostMessageA(window, WM_DESTROY, 0, 0);
            ready = 0;
            return result;
        }
    }

    MakeOrthoLeftMat4(&projection, 15.0f, 15.0f, -10.0f, 15.0f);
    const D3DMATRIX projectionMatrix = ToD3DMatrix(projection);
    device->SetTransform(D3DTS_PROJECTION, &projectionMatrix);

    SetFixedRenderStates();
    SetUpLight();
    SetUpMaterial();

    const HRESULT sceneResult = CreateSceneResources();
    if (FAILED(sceneResult)) return sceneResult;

    // The tween clock starts only after the scene resources exist. AdvanceTweenClock measures each
    // step from this reading.
    lastStepTime = static_cast<double>(timeGetTime());
    return S_OK;
}

HRESULT ViewerApp::SetFixedRenderStates() {
    if (device == nullptr) return E_FAIL;
    // Resetting here makes every set-up, including the one after a recovery, restart the tween at
    // factor 0.0.
    tweenIndex = 0;
    static constexpr struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } FIXED_STATES[] = {
        {D3DRS_SPECULARENABLE, TRUE},          {D3DRS_ZENABLE, TRUE},
        {D3DRS_DITHERENABLE, TRUE},            {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    };
    for (const auto& fixed : FIXED_STATES) {
        const HRESULT result = device->SetRenderState(fixed.state, fixed.value);
        if (FAILED(result)) return result;
    }
    // Unlike the states above, the result of this call is not checked. DrawScene supplies the
    // tween factor each frame.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
    return S_OK;
}

HRESULT ViewerApp::SetUpLight() {
    if (device == nullptr) return E_FAIL;
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    const Vec3 towardScene = {0.0f, 0.0f, 1.0f};
    Vec3 direction;
    NormalizeVec3(&direction, &towardScene);
    light.Direction = {direction.x, direction.y, direction.z};
    light.Range = 1000.0f;

    // Enabled first, then given its values.
    device->LightEnable(0, TRUE);
    device->SetLight(0, &light);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, AMBIENT_LIGHT);
    return S_OK;
}

HRESULT ViewerApp::SetUpMaterial() {
    if (device == nullptr) return E_FAIL;
    D3DMATERIAL8 material = {};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(&material);
    return S_OK;
}

// Textures and buffers go before the device, and the device goes before the Direct3D object. Each
// slot ends null, so the destructor running after a recovery releases nothing twice.
HRESULT ViewerApp::ReleaseAll() {
    ReleaseSlot(textureA);
    ReleaseSlot(textureB);
    ReleaseSlot(vertexBuffer);
    ReleaseSlot(indexBufferA);
    ReleaseSlot(indexBufferB);
    ReleaseSlot(device);
    ReleaseSlot(d3d);
    return S_OK;
}

// DrawScene tests the same condition before it binds anything.
bool ViewerApp::SceneResourcesComplete() const {
    return device != nullptr && vertexBuffer != nullptr && indexBufferA != nullptr && indexBufferB != nullptr &&
           textureA != nullptr && textureB != nullptr;
}

HRESULT ViewerApp::RenderFrame() {
    // The clock advances even when there is no device or the device is lost, so the tween keeps
    // real time.
    AdvanceTweenClock();

    // Without a device (its creation failed, or a restore gave up) there is nothing to
    // test or draw with.
    if (device == nullptr) return E_FAIL;

    const HRESULT cooperative = device->TestCooperativeLevel();
    // While the device is lost, frames draw nothing and still report success. Recovery starts only
    // once TestCooperativeLevel reports that the device can be reset.
    if (cooperative == D3DERR_DEVICELOST) return S_OK;  // try again next frame
    if (cooperative == D3DERR_DEVICENOTRESET) return RecoverDevice();
    if (FAILED(cooperative)) return cooperative;

    PrepareSceneFrame();
    device->BeginScene();
    const HRESULT cleared =
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, CLEAR_COLOR, 1.0f, 0);
    if (FAILED(cleared)) return cleared;

    // A set-up that ended before every scene resource existed still shows the background.
    if (SceneResourcesComplete()) {
        const HRESULT drawn = DrawScene();
        if (FAILED(drawn)) return drawn;
    }

    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    return S_OK;
}

HRESULT ViewerApp::RecoverDevice() {
    // ready stays 0 until SetUpDevice succeeds, and FillSceneBuffers refuses to run while it is 0.
    ready = 0;

    // Restore the device while this object still holds it, then give up everything: the
    // set-up below builds a new Direct3D object and device in any case.
    const HRESULT restored = device->Reset(&presentParams);
    ReleaseAll();
    if (FAILED(restored)) {
        MessageBoxA(window, "Could not restore D3D Device!", "Video Lost!", MB_OK);
        ready = 0;
        PostMessageA(window, WM_DESTROY, 0, 0);
        return D3DERR_DEVICENOTRESET;
    }

    // After a failed set-up, ready stays 0 and the buffers are not filled. RenderFrame then
    // returns E_FAIL if there is no device, or draws only the background while scene resources are
    // missing.
    if (FAILED(SetUpDevice(window))) return D3DERR_DEVICENOTRESET;

    ready = 1;
    FillSceneBuffers();
    return S_OK;
}
