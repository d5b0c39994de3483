// Windows and devices of the software runtime for the tests and the benchmarks. This part
// (the orbique_test_support library) does without GoogleTest, so that the benchmarks link it
// without the tests; test_device.h adds the tests' device, which fails the test when it
// cannot be made.
#pragma once

#include "platform/d3d8.h"
#include "platform/runtime/machine_profile.h"
#include "platform/windows_api.h"

namespace test_support {

// A window of the Windows layer for a device of its own: one that presents a frame at the
// window's size, or one whose creation is under test. It has no frame, so its client area is
// the size asked for, and it is never shown, so it stays off screen even where a display
// exists. Null when the Windows layer makes no window; the caller destroys it.
HWND CreateTestWindow(int width, int height);

// Makes `profile` the current machine and, on it, the runtime's off-screen device
// (CreateOffscreenDevice: the HAL device with software vertex processing and a 64 x 64 back
// buffer of the display's format). Returns what CreateOffscreenDevice returned, or E_FAIL
// when the machine gave only its reference device: callers rely on the HAL device's caps and
// formats. The caller releases the device; the profile stays current.
HRESULT CreateTestDevice(const MachineProfile& profile, IDirect3DDevice8** device);

}  // namespace test_support
