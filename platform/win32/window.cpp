// Window classes, windows and the message queue, on SDL2 where a display exists and in
// memory otherwise. Closing an SDL window, SIGINT and SIGTERM all arrive as WM_CLOSE
// posted to the top-level window.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/layer_state.h"
#include "platform/win32/window_surface.h"
#include "platform/win32/window_test.h"

namespace {

using layer_state::ERROR_CANNOT_FIND_WND_CLASS;
using layer_state::ERROR_CLASS_ALREADY_EXISTS;
using layer_state::ERROR_CLASS_DOES_NOT_EXIST;
using layer_state::ERROR_CLASS_HAS_WINDOWS;
using layer_state::ERROR_INVALID_WINDOW_HANDLE;

// WM_CREATE's lParam points at this record, laid out as the system's CREATESTRUCTA.
struct WindowCreation {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // cy comes before cx and y before x, as in the system layout, so CreateWindowExA passes
    // height, width, y, x in that order.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// The map key is the lower-cased name, while name keeps the spelling given at registration.
struct WindowClass {
    std::string name;  // as registered
    UINT style;
    WNDPROC procedure;
    HINSTANCE instance;
    ATOM atom;
};

struct Window {
    HWND handle;
    // className is the same lower-cased key used in WindowSystem::classes, which UnregisterClassA
    // compares against to find live windows of a class.
    std::string className;  // lower case
    WNDPROC procedure;
    HWND parent;
    DWORD style;
    // outer is x, y, x + width, y + height as given to CreateWindowExA, after defaults and
    // clamping.
    RECT outer;  // screen coordinates
    // The client size is outer minus the frame, clamped at 0, and is the size every present is
    // scaled to.
    LONG clientWidth;
    LONG clientHeight;
    bool visible = false;
    // shownBefore lets ShowWindow send WM_SIZE only on the first show.
    bool shownBefore = false;
    // needsPaint is set on each show and cleared by UpdateWindow, which sends one WM_PAINT for it.
    bool needsPaint = false;
    // destroying is set once DestroyWindow begins; a second DestroyWindow returns TRUE at once,
    // and PumpEvents no longer posts a signal's WM_CLOSE to the window.
    bool destroying = false;
    SDL_Window* sdl = nullptr;
    // The last present, clientWidth x clientHeight: the presented frame itself when it has
    // the client area's size, else `scaled`, the window's own copy scaled to that size.
    std::shared_ptr<const WindowFrame> image;
    // scaled is made on the first present that needs scaling and reused after that, so its pixel
    // buffer is resized rather than reallocated.
    std::shared_ptr<WindowFrame> scaled;
    // presentCount counts successful presents, with or without a display.
    UINT presentCount = 0;
};

// One lock guards every field; window procedures are always called after it is released, because
// they may call back into these functions and std::mutex is not recursive.
struct WindowSystem {
    std::mutex lock;
    std::map<std::string, WindowClass> classes;     // keyed by lower-case name
    std::map<HWND, std::unique_ptr<Window>> windows;  // handles grow, so this is creation order
    std::deque<MSG> queue;                          // posted messages
    // The quit request is kept apart from the queue and delivered only when no posted message
    // matches; a new PostQuitMessage overwrites quitCode.
    bool quitPosted = false;
    int quitCode = 0;
    // The serial only grows, so no handle is reused after a window is destroyed.
    std::uintptr_t nextWindowSerial = 1;
    // Atoms count up from 0xC000 and are never reused after UnregisterClassA.
    ATOM nextAtom = 0xC000;
    // Video start is tried once; videoUp caches the result for every later StartVideo.
    bool videoTried = false;
    bool videoUp = false;
};

WindowSystem& System() {
    // The function-local static is built on first use.
    static WindowSystem system;
    return system;
}

std::string Lower(const char* text) {
    // A null text gives an empty string; the unsigned char cast keeps tolower defined for bytes
    // above 127.
    std::string lower = text ? text : "";
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// A class name is a string, or an atom in the low word of the pointer.
std::string ClassKey(WindowSystem& system, LPCSTR name) {
    // A value in 1 to 0xFFFF is an atom: 0xC000 finds the first class registered. An unknown atom
    // gives an empty key, which every caller treats as no such class. Any other name is compared
    // case-insensitively, so "Main" and "MAIN" give the same key.
    std::uintptr_t value = reinterpret_cast<std::uintptr_t>(name);
    if (value != 0 && value < 0x10000) {
        for (auto& [key, windowClass] : system.classes)
            if (windowClass.atom == value) return key;
        return std::string();
    }
    return Lower(name);
}

Window* FindWindow(WindowSystem& system, HWND handle) {
    auto found = system.windows.find(handle);
    return found == system.windows.end() ? nullptr : found->second.get();
}

bool HasFrame(DWORD style) { return (style & (WS_CAPTION | WS_THICKFRAME)) != 0; }

// ---- Signals ---------------------------------------------------------------------------

std::atomic<bool> closeRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
// handlersInstalled keeps a second install from saving this file's own handler as the previous
// one.
bool handlersInstalled = false;
struct sigaction previousInterrupt;
struct sigaction previousTerminate;

// The handler only sets an atomic flag; PumpEvents turns it into a message under the lock.
void RequestClose(int) { closeRequested.store(true); }

void InstallSignalHandlers() {
    if (handlersInstalled) return;
    struct sigaction action {};
    action.sa_handler = RequestClose;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
    handlersInstalled = true;
}

// With no window left to close, the signals end the process again as they normally do.
void RestoreSignalHandlers() {
    if (!handlersInstalled) return;
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    handlersInstalled = false;
}

// ---- SDL -------------------------------------------------------------------------------

bool StartVideo(WindowSystem& system) {
    if (system.videoTried) return system.videoUp;
    system.videoTried = true;
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // With neither DISPLAY nor SDL_VIDEODRIVER set, SDL is not started and windows live only in
    // memory; since videoTried is already set, later calls also return false.
    if ((!display || !*display) && (!driver || !*driver)) return false;
    // Our own handlers turn SIGINT and SIGTERM into WM_CLOSE.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    system.videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return system.videoUp;
}

void CreateSdlWindow(WindowSystem& system, Window& window, bool defaultPosition, const char* title) {
    // Child windows never get an SDL window, and neither does any window when video is
    // unavailable.
    if (window.parent || !StartVideo(system)) return;
    // The SDL window is the client area; the window manager draws the frame around it.
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    if (!defaultPosition) {
        // The SDL window holds only the client area, so it is moved in by the frame. Example:
        // outer.left 100 with a caption gives x = 100 + WINDOW_FRAME_SIDE.
        x = window.outer.left + (HasFrame(window.style) ? WINDOW_FRAME_SIDE : 0);
        y = window.outer.top + (HasFrame(window.style) ? WINDOW_FRAME_TOP : 0);
    }
    // SDL windows start hidden; ShowWindow makes them visible.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!HasFrame(window.style)) flags |= SDL_WINDOW_BORDERLESS;
    // A zero-sized client area still gets a 1 by 1 SDL window.
    window.sdl = SDL_CreateWindow(title ? title : "", x, y, std::max<LONG>(window.clientWidth, 1),
                                  std::max<LONG>(window.clientHeight, 1), flags);
}

// Windows' virtual-key code of an SDL key, 0 for keys the system does not know.
WPARAM VirtualKey(SDL_Keycode key) {
    // Letters become upper-case codes ('q' gives 0x51, the code of 'Q'), and digits keep their own
    // codes.
    if (key >= 'a' && key <= 'z') return static_cast<WPARAM>(key - 'a' + 'A');
    if (key >= '0' && key <= '9') return static_cast<WPARAM>(key);
    switch (key) {
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_RETURN: return 0x0D;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    default: return 0;
    }
}

// A linear search over all windows, comparing SDL window ids.
Window* WindowOfSdl(WindowSystem& system, Uint32 id) {
    for (auto& [handle, window] : system.windows)
        if (window->sdl && SDL_GetWindowID(window->sdl) == id) return window.get();
    return nullptr;
}

void Post(WindowSystem& system, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Every posted message carries the current timeGetTime value and a zero point.
    system.queue.push_back(MSG{window, message, wParam, lParam, timeGetTime(), POINT{0, 0}});
}

// Turns a signal and the SDL events into posted messages. The lock is held.
void PumpEvents(WindowSystem& system) {
    // exchange clears the flag, so one or more signals before a pump give one WM_CLOSE, posted to
    // the earliest-created top-level window not being destroyed; with no such window the request
    // is dropped.
    if (closeRequested.exchange(false)) {
        for (auto& [handle, window] : system.windows)
            if (!window->parent && !window->destroying) {
                Post(system, handle, WM_CLOSE, 0, 0);
                break;
            }
    }
    if (!system.videoUp) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
            if (Window* window = WindowOfSdl(system, event.window.windowID))
                Post(system, window->handle, WM_CLOSE, 0, 0);
        } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            Window* window = WindowOfSdl(system, event.key.windowID);
            WPARAM key = VirtualKey(event.key.keysym.sym);
            if (window && key) {
                // lParam: repeat count 1, the previous-state and transition bits of a key-up.
                LPARAM bits = event.type == SDL_KEYUP ? static_cast<LPARAM>(0xC0000001u) : 1;
                Post(system, window->handle, event.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP,
                     key, bits);
            }
        }
    }
}

bool MessageMatches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    // The value -1 selects only messages with no window, a null window matches messages for any
    // window, and a 0 to 0 range accepts every message number.
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
    if (window == threadOnly) {
        if (message.hwnd) return false;
    } else if (window && message.hwnd != window) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

LRESULT CallProcedure(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A class registered without a procedure answers 0 to every message.
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// Sends a message to a window's procedure, which runs without the lock held.
LRESULT SendToWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::mutex> lock(System().lock);
        Window* window = FindWindow(System(), handle);
        if (!window) return 0;
        // The procedure is copied under the lock and called after it is released, so the procedure
        // can call back in; a destroyed handle answers 0 without a call.
        procedure = window->procedure;
    }
    return CallProcedure(procedure, handle, message, wParam, lParam);
}

// Nearest-neighbour scaling of an X8R8G8B8 image into `target` (targetWidth x targetHeight).
void ScaleImage(const void* pixels, UINT pitch, UINT width, UINT height, std::vector<DWORD>& target,
                UINT targetWidth, UINT targetHeight) {
    // For each target pixel the source index is target index times source size divided by target
    // size. Example: width 4 into 8 maps x = 5 to 5 * 4 / 8 = 2; rows of equal width are copied
    // whole.
    target.resize(static_cast<std::size_t>(targetWidth) * targetHeight);
    const auto* bytes = static_cast<const unsigned char*>(pixels);
    for (UINT y = 0; y < targetHeight; ++y) {
        std::size_t sourceY = static_cast<std::size_t>(y) * height / targetHeight;
        const unsigned char* row = bytes + sourceY * pitch;
        DWORD* out = &target[static_cast<std::size_t>(y) * targetWidth];
        if (width == targetWidth) {
            std::memcpy(out, row, static_cast<std::size_t>(width) * 4);
            continue;
        }
        for (UINT x = 0; x < targetWidth; ++x) {
            std::size_t sourceX = static_cast<std::size_t>(x) * width / targetWidth;
            std::memcpy(&out[x], row + sourceX * 4, 4);
        }
    }
}

void ShowOnDisplay(Window& window) {
    // Windows without an SDL window, or without a presented image, show nothing.
    if (!window.sdl || !window.image || window.image->pixels.empty()) return;
    SDL_Surface* target = SDL_GetWindowSurface(window.sdl);
    if (!target) return;
    // SDL only reads the pixels of a surface it blits from. The top byte of a frame's pixels
    // is not shown: RGB888 is SDL's X8R8G8B8.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<DWORD*>(window.image->pixels.data()), window.clientWidth, window.clientHeight, 32,
        window.clientWidth * 4, SDL_PIXELFORMAT_RGB888);
    if (!source) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    // A plain blit is used when the SDL surface has the client size, otherwise a scaled one.
    if (source->w == target->w && source->h == target->h)
        SDL_BlitSurface(source, nullptr, target, nullptr);
    else
        SDL_BlitScaled(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window.sdl);
}

}  // namespace

// The session-bus library that SDL's video starts keeps one buffer until the process ends;
// the leak checker of the sanitizer builds is told so, so that runs on a display stay
// clean. (Calling SDL_Quit at exit does not free it, and unloads the libraries that would
// name the remaining allocations.) Other programs never call this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace layer_state {

bool EnsureVideo() {
    // Gives other files the same once-only video start under the shared lock.
    std::lock_guard<std::mutex> lock(System().lock);
    return StartVideo(System());
}

bool IsLiveWindow(HWND window) {
    std::lock_guard<std::mutex> lock(System().lock);
    return FindWindow(System(), window) != nullptr;
}

SDL_Window* SdlWindowOf(HWND handle) {
    std::lock_guard<std::mutex> lock(System().lock);
    Window* window = FindWindow(System(), handle);
    return window ? window->sdl : nullptr;
}

}  // namespace layer_state

// ---- Classes -----------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    // The name must be a real string pointer: a null, atom-sized (below 0x10000) or empty name is
    // rejected, as is a cbSize that does not match.
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXA) || !windowClass->lpszClassName ||
        reinterpret_cast<std::uintptr_t>(windowClass->lpszClassName) < 0x10000 ||
        !*windowClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.lock);
    std::string key = Lower(windowClass->lpszClassName);
    // Names that differ only in case count as duplicates.
    if (system.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    ATOM atom = system.nextAtom++;
    // The name keeps its given case, and the procedure, style and instance are copied for later
    // windows of the class.
    system.classes[key] = WindowClass{windowClass->lpszClassName, windowClass->style,
                                      windowClass->lpfnWndProc, windowClass->hInstance, atom};
    return atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.lock);
    std::string key = ClassKey(system, className);
    auto found = system.classes.find(key);
    if (key.empty() || found == system.classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class cannot be removed while any window of it, including one being destroyed, is still in
    // the map.
    for (auto& [handle, window] : system.windows)
        if (window->className == key) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    system.classes.erase(found);
    return TRUE;
}

// ---- Windows -----------------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
    WindowSystem& system = System();
    HWND handle = nullptr;
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::mutex> lock(system.lock);
        std::string key = ClassKey(system, className);
        auto found = system.classes.find(key);
        // An unknown atom gives an empty key, handled here the same way as an unregistered name.
        if (key.empty() || found == system.classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // A parent handle must name a live window; a null parent makes a top-level window.
        if (parent && !FindWindow(system, parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Only x is checked for CW_USEDEFAULT, and then y becomes 0 as well; a default width gives
        // 800 by 600, whatever height was passed.
        bool defaultPosition = x == CW_USEDEFAULT;
        if (defaultPosition) x = y = 0;
        if (width == CW_USEDEFAULT) {
            width = 800;
            height = 600;
        }
        // Negative sizes are clamped to 0, so the rectangle never turns inside out.
        width = std::max(width, 0);
        height = std::max(height, 0);

        auto window = std::make_unique<Window>();
        // Each window takes a fresh serial, so its handle differs from every earlier one.
        handle = layer_state::MakeHandle<HWND>(0x10000, system.nextWindowSerial++);
        window->handle = handle;
        window->className = key;
        window->procedure = procedure = found->second.procedure;
        window->parent = parent;
        window->style = style;
        window->outer = RECT{x, y, x + width, y + height};
        // Example: an 800-wide window with a caption has a client width of 800 - 2 *
        // WINDOW_FRAME_SIDE; a style without caption or thick frame makes the client area the
        // whole window.
        LONG frameWidth = HasFrame(style) ? 2 * WINDOW_FRAME_SIDE : 0;
        LONG frameHeight = HasFrame(style) ? WINDOW_FRAME_TOP + WINDOW_FRAME_BOTTOM : 0;
        window->clientWidth = std::max<LONG>(width - frameWidth, 0);
        window->clientHeight = std::max<LONG>(height - frameHeight, 0);
        CreateSdlWindow(system, *window, defaultPosition, windowName);
        system.windows[handle] = std::move(window);
        // Handlers are installed on the first window; later calls return at once.
        InstallSignalHandlers();
    }

    // WM_CREATE is sent after the lock is released, with the window already in the map, so its
    // procedure can use the handle; the record carries the sizes after defaults and clamping.
    WindowCreation creation{parameter, instance, menu, parent, height, width, y, x,
                            static_cast<LONG>(style), windowName, className, exStyle};
    // A procedure answering -1 makes the window go away through DestroyWindow, so it still gets
    // WM_DESTROY, and the caller gets null.
    if (CallProcedure(procedure, handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&creation)) == -1) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // WS_VISIBLE is applied only after WM_CREATE succeeds.
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    WindowSystem& system = System();
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> lock(system.lock);
        Window* window = FindWindow(system, handle);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A window procedure that destroys its window again while handling WM_DESTROY.
        if (window->destroying) return TRUE;
        // The window is hidden at once, before WM_DESTROY is sent.
        window->destroying = true;
        window->visible = false;
        if (window->sdl) SDL_HideWindow(window->sdl);
        // Only direct children are collected; each of their own DestroyWindow calls collects
        // theirs.
        for (auto& [childHandle, child] : system.windows)
            if (child->parent == handle) children.push_back(childHandle);
    }
    // The window is still valid while its procedure handles WM_DESTROY; its children are
    // destroyed after it.
    SendToWindow(handle, WM_DESTROY, 0, 0);
    for (HWND child : children) DestroyWindow(child);

    // The lock is taken again to remove the window after the procedure and its children have run.
    std::lock_guard<std::mutex> lock(system.lock);
    auto found = system.windows.find(handle);
    if (found->second->sdl) SDL_DestroyWindow(found->second->sdl);
    system.windows.erase(found);
    // Posted messages still waiting for the window are dropped with it.
    std::erase_if(system.queue, [handle](const MSG& message) { return message.hwnd == handle; });
    // Removing the last window hands SIGINT and SIGTERM back to their earlier handlers.
    if (system.windows.empty()) RestoreSignalHandlers();
    return TRUE;
}

// Returns the visibility before the call; any command other than SW_HIDE counts as show.
BOOL ShowWindow(HWND handle, int command) {
    bool wasVisible = false;
    bool firstShow = false;
    LONG width = 0, height = 0;
    {
        std::lock_guard<std::mutex> lock(System().lock);
        Window* window = FindWindow(System(), handle);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = window->visible;
        bool show = command != SW_HIDE;
        // When the visibility does not change, no message is sent.
        if (show == wasVisible) return wasVisible;
        window->visible = show;
        if (show) {
            firstShow = !window->shownBefore;
            window->shownBefore = true;
            window->needsPaint = true;
            if (window->sdl) SDL_ShowWindow(window->sdl);
        } else if (window->sdl) {
            SDL_HideWindow(window->sdl);
        }
        width = window->clientWidth;
        height = window->clientHeight;
    }
    // wParam is 1 for a show and 0 for a hide.
    SendToWindow(handle, WM_SHOWWINDOW, command != SW_HIDE, 0);
    if (firstShow) {
        // Only the first show sends WM_SIZE, with the height in the high word and the width in the
        // low one. Example: 640 by 480 gives (480 << 16) | 640.
        SendToWindow(handle, WM_SIZE, 0,
                     static_cast<LPARAM>((static_cast<DWORD>(height) << 16) |
                                         (static_cast<DWORD>(width) & 0xFFFF)));
    }
    return wasVisible;
}

// Sends WM_PAINT when the window is shown and has not been painted since. The update
// region is taken as validated by that one message.
BOOL UpdateWindow(HWND handle) {
    bool paint = false;
    {
        std::lock_guard<std::mutex> lock(System().lock);
        Window* window = FindWindow(System(), handle);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // needsPaint is cleared even when the window is hidden, so that pending paint is lost
        // rather than delivered on a later call.
        paint = window->visible && window->needsPaint;
        window->needsPaint = false;
    }
    if (paint) SendToWindow(handle, WM_PAINT, 0, 0);
    return TRUE;
}

namespace {

BOOL ReadWindowRect(HWND handle, RECT* rect, bool client) {
    std::lock_guard<std::mutex> lock(System().lock);
    Window* window = FindWindow(System(), handle);
    if (!window || !rect) {
        SetLastError(window ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = client ? RECT{0, 0, window->clientWidth, window->clientHeight} : window->outer;
    return TRUE;
}

}  // namespace

BOOL GetClientRect(HWND handle, RECT* rect) { return ReadWindowRect(handle, rect, true); }
BOOL GetWindowRect(HWND handle, RECT* rect) { return ReadWindowRect(handle, rect, false); }

BOOL IsWindow(HWND handle) { return layer_state::IsLiveWindow(handle) ? TRUE : FALSE; }

// ---- Messages ----------------------------------------------------------------------------

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.lock);
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
    // Null and -1 need no lookup; any other window filter must be a live window.
    if (!message || (window && window != threadOnly && !FindWindow(system, window))) {
        SetLastError(message ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Events are pumped first, so a signal or SDL event that arrived before this call can be
    // returned by it.
    PumpEvents(system);
    bool remove = (removeFlags & PM_REMOVE) != 0;
    // The first match in posting order is returned, so messages for other windows or outside the
    // range stay queued; without PM_REMOVE the message is only copied.
    for (auto it = system.queue.begin(); it != system.queue.end(); ++it) {
        if (!MessageMatches(*it, window, filterMin, filterMax)) continue;
        *message = *it;
        if (remove) system.queue.erase(it);
        return TRUE;
    }
    // WM_QUIT comes once every posted message has been taken; it belongs to no window.
    MSG quit{nullptr, WM_QUIT, static_cast<WPARAM>(system.quitCode), 0, timeGetTime(), POINT{0, 0}};
    // WM_QUIT is delivered only to a null or -1 filter whose range includes it; removing it clears
    // quitPosted, so one PostQuitMessage gives one WM_QUIT.
    if (system.quitPosted && (!window || window == threadOnly) &&
        MessageMatches(quit, window, filterMin, filterMax)) {
        *message = quit;
        if (remove) system.quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

// Posts WM_CHAR for a key-down of a character key; answers TRUE for every key message.
BOOL TranslateMessage(const MSG* message) {
    if (!message || (message->message != WM_KEYDOWN && message->message != WM_KEYUP)) return FALSE;
    if (message->message == WM_KEYDOWN) {
        WPARAM key = message->wParam;
        WPARAM character = 0;
        // 'A' to 'Z' give lower-case characters, while digits, space, return and escape keep their
        // codes; arrows post no WM_CHAR. The WM_CHAR goes to the same window with the same lParam.
        if (key >= 'A' && key <= 'Z')
            character = key - 'A' + 'a';
        else if ((key >= '0' && key <= '9') || key == 0x20 || key == 0x0D || key == 0x1B)
            character = key;
        if (character) PostMessageA(message->hwnd, WM_CHAR, character, message->lParam);
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) {
    // Messages with no window, such as WM_QUIT and thread posts, are not dispatched.
    if (!message || !message->hwnd) return 0;
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::mutex> lock(System().lock);
        Window* window = FindWindow(System(), message->hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        procedure = window->procedure;
    }
    return CallProcedure(procedure, message->hwnd, message->message, message->wParam,
                         message->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_CLOSE destroys the window; every other message gets 0 with no other action.
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.lock);
    // A null window is allowed and posts a message that belongs to no window.
    if (window && !FindWindow(system, window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Post(system, window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    std::lock_guard<std::mutex> lock(System().lock);
    // Quit does not enter the queue, so PeekMessageA hands it out only after every posted message
    // that matches.
    System().quitPosted = true;
    System().quitCode = exitCode;
}

// ---- Presenting --------------------------------------------------------------------------

BOOL PresentToWindow(HWND handle, std::shared_ptr<const WindowFrame> frame) {
    std::lock_guard<std::mutex> lock(System().lock);
    Window* window = FindWindow(System(), handle);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The frame must have a nonzero size and at least width times height pixels.
    if (!frame || frame->width == 0 || frame->height == 0 ||
        frame->pixels.size() < static_cast<std::size_t>(frame->width) * frame->height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const UINT width = static_cast<UINT>(window->clientWidth);
    const UINT height = static_cast<UINT>(window->clientHeight);
    // A frame of the client size is shared without a copy; any other size is scaled into the
    // window's reused buffer.
    if (frame->width == width && frame->height == height) {
        window->image = std::move(frame);
    } else {
        if (!window->scaled) window->scaled = std::make_shared<WindowFrame>();
        // Frames are tightly packed, so the pitch is width times 4 bytes.
        ScaleImage(frame->pixels.data(), frame->width * 4, frame->width, frame->height, window->scaled->pixels,
                   width, height);
        window->scaled->width = width;
        window->scaled->height = height;
        window->image = window->scaled;
    }
    // The count grows even when there is no SDL window to show on.
    ++window->presentCount;
    ShowOnDisplay(*window);
    return TRUE;
}

BOOL PresentToWindow(HWND handle, const void* pixels, UINT pitch, UINT width, UINT height) {
    std::shared_ptr<WindowFrame> frame;
    // An invalid image goes on as no frame, so that a stale handle is still reported first.
    if (pixels && width != 0 && height != 0 && pitch >= width * 4) {
        frame = std::make_shared<WindowFrame>();
        frame->width = width;
        frame->height = height;
        frame->pixels.resize(static_cast<std::size_t>(width) * height);
        // Each row copies width * 4 bytes and skips any padding after it. Example: pitch 4096 with
        // width 1000 copies 4000 bytes and skips 96.
        for (UINT y = 0; y < height; ++y)
            std::memcpy(&frame->pixels[static_cast<std::size_t>(y) * width],
                        static_cast<const BYTE*>(pixels) + static_cast<std::size_t>(y) * pitch,
                        static_cast<std::size_t>(width) * 4);
    }
    return PresentToWindow(handle, std::move(frame));
}

namespace platform_test {

// A live window always answers true; before any present the pixels are empty and the size is 0 by
// 0.
bool ReadPresentedImage(HWND handle, PresentedImage* image) {
    std::lock_guard<std::mutex> lock(System().lock);
    Window* window = FindWindow(System(), handle);
    if (!window || !image) return false;
    image->presentCount = window->presentCount;
    image->pixels.clear();
    // What is shown is opaque, whatever the top bytes of the frame hold.
    if (window->image) {
        image->pixels.reserve(window->image->pixels.size());
        // Every pixel's top byte is set to 0xFF, so results never depend on what the frame held
        // there.
        for (DWORD pixel : window->image->pixels) image->pixels.push_back(pixel | 0xFF000000u);
    }
    bool presented = window->presentCount > 0;
    // The size is the current client size, which the stored image was scaled to.
    image->width = presented ? static_cast<UINT>(window->clientWidth) : 0;
    image->height = presented ? static_cast<UINT>(window->clientHeight) : 0;
    return true;
}

// True only for a window with an SDL window, so always false for children or without video.
bool IsWindowOnDisplay(HWND handle) { return layer_state::SdlWindowOf(handle) != nullptr; }

bool IsWindowShown(HWND handle) {
    std::lock_guard<std::mutex> lock(System().lock);
    Window* window = FindWindow(System(), handle);
    return window && window->visible;
}

}  // namespace platform_test
