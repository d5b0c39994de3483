// What the runtime needs from the Windows layer's windows.
#pragma once

#include <memory>
#include <vector>

#include "platform/windows_api.h"

// The frame of a window with a caption or a sizing border (WS_OVERLAPPEDWINDOW and the
// like): CreateWindowExA takes the outer size, and the client area is that size less
// these. A 1024 x 768 window thus has a client area of 1016 x 734. Windows with neither a
// caption nor a sizing border have no frame.
constexpr LONG WINDOW_FRAME_SIDE = 4;     // left and right border
constexpr LONG WINDOW_FRAME_TOP = 30;     // caption and top border
constexpr LONG WINDOW_FRAME_BOTTOM = 4;   // bottom border

// A presented frame: `width` x `height` X8R8G8B8 pixels, rows one after another, shown
// opaque whatever their top bytes hold. The device that makes it and the windows that
// show it share it: a window whose client area has the frame's size keeps the frame
// itself, so presenting copies nothing, and the device writes each new frame into one
// that no window holds any more.
struct WindowFrame {
    UINT width = 0;
    UINT height = 0;
    std::vector<DWORD> pixels;
};

// Shows the frame in the window's client area, scaled to it (into the window's own copy)
// if the sizes differ. FALSE when the handle is not a live window or the frame is empty.
BOOL PresentToWindow(HWND window, std::shared_ptr<const WindowFrame> frame);
// The same for an X8R8G8B8 image of the caller's (rows `pitch` bytes apart), which the
// window copies. FALSE as well when the image is null, empty or its pitch too small.
BOOL PresentToWindow(HWND window, const void* pixels, UINT pitch, UINT width, UINT height);

// Registers the retail runtime module "d3d8.dll" with its "DebugSetMute" export; called
// by Direct3DCreate8. Loading it more than once is harmless.
void LoadRetailRuntimeModule();
