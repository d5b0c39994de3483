// A device of the software runtime made once per process and kept for the whole run: a HAL
// device of the current machine profile with software vertex processing, presenting to a
// small window of the Windows layer (off screen without a display). The fuzz targets and the
// hostile-file benchmark load textures into it.
#pragma once

#include <cstdlib>

#include "platform/d3d8.h"
#include "platform/runtime/machine_profile.h"
#include "platform/windows_api.h"

namespace software_device {

inline LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The process ends when the runtime refuses to make the device: nothing could run without it.
inline IDirect3DDevice8* Device() {
    static IDirect3DDevice8* device = [] {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "SoftwareDevice";
        RegisterClassExA(&windowClass);
        HWND window = CreateWindowExA(0, "SoftwareDevice", "device", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                      nullptr, windowClass.hInstance, nullptr);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        parameters.BackBufferFormat = CurrentMachineProfile().displayFormat;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.Windowed = TRUE;
        IDirect3DDevice8* made = nullptr;
        if (d3d == nullptr || FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &made))) {
            std::abort();
        }
        return made;
    }();
    return device;
}

}  // namespace software_device
