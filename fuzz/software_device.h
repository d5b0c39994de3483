// A device of the software runtime made once per process and kept for the whole run: the
// library's off-screen device (a HAL device with software vertex processing, on the current
// machine profile). The fuzz targets and the hostile-file benchmark load textures into it.
#pragma once

#include <cstdlib>

#include "platform/runtime/offscreen_device.h"

namespace software_device {

// The process ends when the runtime refuses to make the device: nothing could run without it.
inline IDirect3DDevice8* Device() {
    static IDirect3DDevice8* device = [] {
        IDirect3DDevice8* made = nullptr;
        if (FAILED(CreateOffscreenDevice(nullptr, &made))) std::abort();
        return made;
    }();
    return device;
}

}  // namespace software_device
