// Device creation with its fall-backs and message boxes, the fixed state, the frame and
// the recovery of a lost device.
#include <cstring>

#include "math/vector_math.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

// Each box pairs the caption and text expected in one message box shown on the window.
const Box HAL_MISSING = {"HAL Not Available", "Trying Software Rasterizer"};
const Box NO_HW_VERTEX_PROCESSING = {"HW Vertex Processing Not Available", "Trying SW Vertex Processing"};
const Box GIVING_UP = {"Video Initialization Failed", "Could not create D3D Device, Giving up---"};
const Box VIDEO_LOST = {"Video Lost!", "Could not restore D3D Device!"};

// The state that set-up fixes and that every recovery must restore.
void ExpectFixedState(IDirect3DDevice8* device) {
    // ASSERT here returns only from this helper; the calling test carries on.
    ASSERT_NE(device, nullptr);
    struct Expected {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Expected states[] = {
        {D3DRS_SPECULARENABLE, TRUE},     {D3DRS_ZENABLE, TRUE},        {D3DRS_DITHERENABLE, TRUE},
        {D3DRS_CULLMODE, D3DCULL_NONE},   {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_VERTEXBLEND, D3DVBF_TWEENING}, {D3DRS_LIGHTING, TRUE},   {D3DRS_AMBIENT, 0xE0E0E0E0},
    };
    for (const Expected& expected : states) {
        // A sentinel, so a GetRenderState that leaves the value untouched fails the comparison.
        DWORD value = 0xDEADBEEF;
        EXPECT_EQ(device->GetRenderState(expected.state, &value), S_OK);
        EXPECT_EQ(value, expected.value) << "render state " << expected.state;
    }

    D3DLIGHT8 light;
    // Filled with 0xCD so that any field GetLight does not write fails the byte comparison against
    // a zeroed wanted light.
    std::memset(&light, 0xCD, sizeof light);
    EXPECT_EQ(device->GetLight(0, &light), S_OK);
    D3DLIGHT8 wantedLight = {};
    wantedLight.Type = D3DLIGHT_DIRECTIONAL;
    wantedLight.Diffuse = {1, 1, 1, 0};
    wantedLight.Range = 1000.0f;
    // The direction is (0, 0, 1) normalised through the selected math forms; the SSE and
    // SSE2 forms scale an already-unit vector instead of copying it, within a unit in the
    // last place.
    EXPECT_EQ(light.Direction.x, 0.0f);
    EXPECT_EQ(light.Direction.y, 0.0f);
    EXPECT_NEAR(light.Direction.z, 1.0f, 1.2e-7f);
    // The direction was checked above within a tolerance; copying it in makes the byte comparison
    // cover only the other fields, which must match exactly.
    wantedLight.Direction = light.Direction;
    EXPECT_EQ(std::memcmp(&light, &wantedLight, sizeof light), 0);
    BOOL enabled = FALSE;
    EXPECT_EQ(device->GetLightEnable(0, &enabled), S_OK);
    EXPECT_TRUE(enabled);

    D3DMATERIAL8 material;
    std::memset(&material, 0xCD, sizeof material);
    EXPECT_EQ(device->GetMaterial(&material), S_OK);
    D3DMATERIAL8 wantedMaterial = {};
    wantedMaterial.Diffuse = {1, 1, 1, 1};
    wantedMaterial.Ambient = {1, 1, 1, 1};
    // Specular, Emissive and Power must all read back as zero.
    EXPECT_EQ(std::memcmp(&material, &wantedMaterial, sizeof material), 0);

    D3DMATRIX projection;
    EXPECT_EQ(device->GetTransform(D3DTS_PROJECTION, &projection), S_OK);
    // The last column is (0, 0, 0, 1), so the projection has no perspective term: x and y are
    // scaled by 2 / 15, and z by 1 / 25 plus an offset of 10 / 25.
    const float expected[4][4] = {{2.0f / 15, 0, 0, 0}, {0, 2.0f / 15, 0, 0}, {0, 0, 1.0f / 25, 0},
                                  {0, 0, 10.0f / 25, 1}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(projection.m[row][column], expected[row][column], 1e-7) << row << column;
}

D3DDEVICE_CREATION_PARAMETERS CreationOf(IDirect3DDevice8* device) {
    D3DDEVICE_CREATION_PARAMETERS parameters = {};
    // The parameters stay zeroed if the call fails, after the failure is recorded.
    EXPECT_EQ(device->GetCreationParameters(&parameters), S_OK);
    return parameters;
}

TEST_F(ViewerTest, FallBackChainsShowExactlyTheirMessages) {
    struct Case {
        const char* profile;
        std::vector<Box> boxes;
        bool deviceMade;
        D3DDEVTYPE type;
        DWORD vertexProcessing;
    };
    // Each profile stops at a different step of the fall-back chain. no-hal moves to the reference
    // device with software vertex processing, no-hw-vertex-processing keeps HAL with software
    // processing, and no-device fails that too, showing GIVING_UP.
    const Case cases[] = {
        {"default", {}, true, D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {"no-hal", {HAL_MISSING}, true, D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {"no-hw-vertex-processing", {NO_HW_VERTEX_PROCESSING}, true, D3DDEVTYPE_HAL,
         D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {"no-device", {NO_HW_VERTEX_PROCESSING, GIVING_UP}, false, D3DDEVTYPE_HAL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // Set before the app is built, because its constructor creates the device.
        SetMachineProfile(NamedProfile(c.profile));
        {
            ViewerApp app(window_);
            EXPECT_EQ(TakeBoxes(window_), c.boxes);
            const std::vector<MSG> posted = DrainMessages();
            if (c.deviceMade) {
                ASSERT_NE(app.device, nullptr);
                const D3DDEVICE_CREATION_PARAMETERS creation = CreationOf(app.device);
                EXPECT_EQ(creation.DeviceType, c.type);
                EXPECT_EQ(creation.BehaviorFlags, c.vertexProcessing);
                EXPECT_EQ(creation.hFocusWindow, window_);
                EXPECT_EQ(app.ready, 1);
                EXPECT_FALSE(Posted(posted, window_, WM_DESTROY));
                EXPECT_EQ(app.presentParams.Windowed, TRUE);
                EXPECT_EQ(app.presentParams.SwapEffect, D3DSWAPEFFECT_DISCARD);
                EXPECT_EQ(app.presentParams.EnableAutoDepthStencil, TRUE);
                EXPECT_EQ(app.presentParams.AutoDepthStencilFormat, D3DFMT_D16);
                ExpectFixedState(app.device);
                EXPECT_EQ(app.RenderFrame(), S_OK);
            } else {
                // The last failure gives up: WM_DESTROY is posted, and frames touch nothing.
                EXPECT_EQ(app.device, nullptr);
                EXPECT_EQ(app.ready, 0);
                EXPECT_TRUE(Posted(posted, window_, WM_DESTROY));
                EXPECT_TRUE(FAILED(app.RenderFrame()));
                EXPECT_EQ(app.vertexBuffer, nullptr);
                EXPECT_EQ(app.textureA, nullptr);
            }
        }
        // Destroying the app shows no further message box.
        EXPECT_EQ(TakeBoxes(window_), std::vector<Box>{});
    }
}

TEST_F(ViewerTest, ReferenceDeviceMissingEndsTheSetUpWithOneMessage) {
    MachineProfile profile = DefaultMachineProfile();
    profile.halAvailable = false;
    profile.referenceAvailable = false;
    SetMachineProfile(profile);
    ViewerApp app(window_);
    // The reference device is also missing, yet only HAL_MISSING is shown and WM_DESTROY is not
    // posted; only the no-device path above posts it.
    EXPECT_EQ(TakeBoxes(window_), std::vector<Box>{HAL_MISSING});
    EXPECT_FALSE(Posted(DrainMessages(), window_, WM_DESTROY));
    EXPECT_EQ(app.device, nullptr);
    EXPECT_NE(app.d3d, nullptr);
    // No device: frames fail quietly and draw nothing.
    EXPECT_TRUE(FAILED(app.RenderFrame()));
    // Without a device, filling the scene buffers fails with E_FAIL and shows nothing.
    EXPECT_EQ(app.FillSceneBuffers(), E_FAIL);
    EXPECT_EQ(TakeBoxes(window_), std::vector<Box>{});
}

TEST_F(ViewerTest, ReleaseAllEmptiesEverySlot) {
    ViewerApp app(window_);
    ASSERT_NE(app.textureB, nullptr);
    ASSERT_NE(app.indexBufferB, nullptr);
    EXPECT_GT(RuntimeLiveObjectCount(), 0u);
    EXPECT_EQ(app.ReleaseAll(), S_OK);
    EXPECT_EQ(app.d3d, nullptr);
    EXPECT_EQ(app.device, nullptr);
    EXPECT_EQ(app.vertexBuffer, nullptr);
    EXPECT_EQ(app.indexBufferA, nullptr);
    EXPECT_EQ(app.indexBufferB, nullptr);
    EXPECT_EQ(app.textureA, nullptr);
    EXPECT_EQ(app.textureB, nullptr);
    // Every slot is already null, so a second call still succeeds.
    EXPECT_EQ(app.ReleaseAll(), S_OK);  // nothing left to release twice
}

TEST_F(ViewerTest, LostDeviceSkipsFramesThenIsRebuilt) {
    ViewerApp app(window_);
    ASSERT_EQ(app.RenderFrame(), S_OK);
    const UINT presentsBefore = PresentCount();
    ASSERT_GT(presentsBefore, 0u);

    // The next three frames find the device lost; each returns S_OK, keeps ready at 1, and
    // presents nothing.
    SimulateDeviceLoss(3);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(app.RenderFrame(), S_OK);
        EXPECT_EQ(app.ready, 1);
    }
    EXPECT_EQ(PresentCount(), presentsBefore);  // nothing drawn or presented while lost

    // The device can be reset now: the frame rebuilds everything and draws nothing itself.
    EXPECT_EQ(app.RenderFrame(), S_OK);
    EXPECT_EQ(app.ready, 1);
    EXPECT_EQ(PresentCount(), presentsBefore);
    EXPECT_EQ(TakeBoxes(window_), std::vector<Box>{});
    EXPECT_NE(app.textureA, nullptr);
    EXPECT_NE(app.vertexBuffer, nullptr);
    EXPECT_EQ(app.device->TestCooperativeLevel(), S_OK);
    ExpectFixedState(app.device);

    EXPECT_EQ(app.RenderFrame(), S_OK);
    EXPECT_EQ(PresentCount(), presentsBefore + 1);
}

TEST_F(ViewerTest, FailedRestoreSaysVideoLostAndQuits) {
    SetMachineProfile(NamedProfile("reset-fails"));
    ViewerApp app(window_);
    ASSERT_NE(app.device, nullptr);
    DrainMessages();

    SimulateDeviceLoss(1);
    // The first lost frame just skips, as above, and shows no box.
    EXPECT_EQ(app.RenderFrame(), S_OK);  // lost
    EXPECT_EQ(TakeBoxes(window_), std::vector<Box>{});
    // The second frame's reset fails under the reset-fails profile. It returns DEVICENOTRESET,
    // shows VIDEO_LOST, clears ready and posts WM_DESTROY.
    EXPECT_EQ(app.RenderFrame(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(TakeBoxes(window_), std::vector<Box>{VIDEO_LOST});
    EXPECT_EQ(app.ready, 0);
    EXPECT_TRUE(Posted(DrainMessages(), window_, WM_DESTROY));

    // Everything was given up; a further frame neither retries nor shows a second box.
    EXPECT_EQ(app.device, nullptr);
    EXPECT_EQ(app.d3d, nullptr);
    EXPECT_TRUE(FAILED(app.RenderFrame()));
    EXPECT_EQ(TakeBoxes(window_), std::vector<Box>{});
}

}  // namespace
