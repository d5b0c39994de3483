/*
 * Creates a windowed device of the software runtime that presents nothing, carried by a hidden
 * window made once per process. CreateOffscreenDevice can first make a named machine profile
 * current for the whole process, then fills the present parameters from the options and asks for a
 * hardware device with software vertex processing, falling back to the reference device when that
 * request fails. The window class and window are registered and created on the first call and kept
 * for the life of the process.
 */
#include "platform/runtime/offscreen_device.h"

#include "platform/runtime/machine_profile.h"
#include "platform/windows_api.h"

namespace {

LRESULT OffscreenWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Never shown, so it stays off screen even where a display exists; it lives as long as the
// process because devices may outlive any one caller.
HWND OffscreenWindow() {
    // The lambda runs only on the first call. If window creation fails, the static stays null for
    // the rest of the process, and every later CreateOffscreenDevice returns E_FAIL.
    static HWND window = [] {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = OffscreenWindowProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "OrbiqueOffscreen";
        RegisterClassExA(&windowClass);
        return CreateWindowExA(0, "OrbiqueOffscreen", "", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                               windowClass.hInstance, nullptr);
    }();
    return window;
}

}  // namespace

HRESULT CreateOffscreenDevice(const OffscreenDeviceOptions* options, IDirect3DDevice8** device) {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    const OffscreenDeviceOptions chosen = options ? *options : OffscreenDeviceOptions{};
    // The profile becomes current before the device is made. An unknown name returns
    // D3DERR_INVALIDCALL with *device already null and the current profile left as it was.
    if (chosen.profile != nullptr) {
        MachineProfile profile;
        if (!FindMachineProfile(chosen.profile, &profile)) return D3DERR_INVALIDCALL;
        SetMachineProfile(profile);
    }
    const HWND window = OffscreenWindow();
    if (window == nullptr) return E_FAIL;

    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (d3d == nullptr) return E_FAIL;
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = chosen.width;
    parameters.BackBufferHeight = chosen.height;
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;  // the display's
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = chosen.depthBuffer;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    // When the hardware attempt fails, the reference device is tried with the same parameters, and
    // the caller gets the result of that second attempt.
    HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &parameters, device);
    if (FAILED(hr)) {
        hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                               &parameters, device);
    }
    // The device keeps its own reference to the Direct3D object.
    d3d->Release();
    return hr;
}
