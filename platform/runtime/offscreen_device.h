// A device of the software runtime for work that shows nothing: loading and converting
// textures, drawing into memory. The caller needs no window: a hidden one of the Windows
// layer, made once per process, carries the device.
#pragma once

#include "platform/d3d8.h"

struct OffscreenDeviceOptions {
    UINT width = 64;    // back buffer size
    UINT height = 64;
    // The emulated machine by name ("default", "no-dxt", ...; see NamedMachineProfiles), or
    // null to keep the current one. A name makes that profile current for the process.
    const char* profile = nullptr;
    BOOL depthBuffer = FALSE;  // a D16 depth buffer with the back buffer
};

// A windowed device with software vertex processing: the hardware device of the emulated
// machine, or its reference device where the machine has none. `options` may be null for
// the defaults. The caller releases the device; it holds its own Direct3D object.
// D3DERR_INVALIDCALL for a null `device` or an unknown profile name; otherwise what
// device creation returns.
HRESULT CreateOffscreenDevice(const OffscreenDeviceOptions* options, IDirect3DDevice8** device);
