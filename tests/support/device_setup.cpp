/*
 * Makes the tests' windows and devices: one window class, registered once per process and reused,
 * and a device made on a machine profile set just before it, kept only when it is the HAL device.
 */
#include "tests/support/device_setup.h"

#include "platform/runtime/offscreen_device.h"

namespace test_support {

HWND CreateTestWindow(int width, int height) {
    // The lambda runs once, on the first call; a failed registration is remembered, so every later
    // call returns null too.
    static const bool registered = [] {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "OrbiqueTestWindow";
        return RegisterClassExA(&windowClass) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, "OrbiqueTestWindow", "test window", 0, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

HRESULT CreateTestDevice(const MachineProfile& profile, IDirect3DDevice8** device) {
    SetMachineProfile(profile);
    // No profile name in the options: the device is made on the machine just set.
    const HRESULT hr = CreateOffscreenDevice(nullptr, device);
    if (FAILED(hr)) return hr;
    D3DDEVICE_CREATION_PARAMETERS creation = {};
    (*device)->GetCreationParameters(&creation);
    // A reference device is released and cleared, so the caller holds no device on failure.
    if (creation.DeviceType != D3DDEVTYPE_HAL) {
        (*device)->Release();
        *device = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace test_support
