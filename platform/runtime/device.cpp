// The device core: lifetime, presentation, loss and reset, and the state that the drawing
// half reads through DeviceContext.
#include "platform/runtime/device.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

#include "platform/runtime/pixel_layout.h"
#include "platform/runtime/resources.h"
#include "platform/win32/window_surface.h"

namespace runtime {

namespace {

// Render states hold every value in a DWORD, so a float state such as FOGEND is stored as its IEEE
// bit pattern: 1.0f becomes 0x3F800000. memcpy copies the bits without a numeric conversion.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Value-initialisation zeroes all sixteen entries, so only the diagonal needs setting.
D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Fills every slot of transforms_ in SetDefaultState, and Transform returns it for a state number
// that is not a transform.
const D3DMATRIX IDENTITY = IdentityMatrix();

// Accepts the view and projection matrices, the eight texture matrices, and the world matrices
// from D3DTS_WORLD up to 511. Every accepted value is used directly as an index into transforms_,
// so widening this test also widens the indices that array must hold.
bool IsTransformState(DWORD state) {
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
           (state >= D3DTS_WORLD && state < 512);
}

// Direct3D 8's default render states. States that depend on how the device was made
// (ZENABLE, SOFTWAREVERTEXPROCESSING) are filled in by SetDefaultState.
struct RenderStateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Besides the defaults, this table is the list of render states the device accepts: IsRenderState
// searches it, so SetRenderState and GetRenderState refuse any state not listed here. A new state
// needs an entry here with its default.
const RenderStateDefault RENDER_STATE_DEFAULTS[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_LINEPATTERN, 0},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_ZVISIBLE, 0},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, FloatBits(0.0f)},
    {D3DRS_FOGEND, FloatBits(1.0f)},
    {D3DRS_FOGDENSITY, FloatBits(1.0f)},
    {D3DRS_EDGEANTIALIAS, FALSE},
    {D3DRS_ZBIAS, 0},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_SOFTWAREVERTEXPROCESSING, FALSE},
    {D3DRS_POINTSIZE, FloatBits(1.0f)},
    {D3DRS_POINTSIZE_MIN, FloatBits(0.0f)},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, FloatBits(1.0f)},
    {D3DRS_POINTSCALE_B, FloatBits(0.0f)},
    {D3DRS_POINTSCALE_C, FloatBits(0.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_DISCRETE},
    {D3DRS_PATCHSEGMENTS, FloatBits(1.0f)},
    {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, FloatBits(64.0f)},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_TWEENFACTOR, FloatBits(0.0f)},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
};

// A linear search over RENDER_STATE_DEFAULTS, run on every SetRenderState and GetRenderState.
bool IsRenderState(DWORD state) {
    for (const RenderStateDefault& entry : RENDER_STATE_DEFAULTS)
        if (entry.state == state) return true;
    return false;
}

// A white directional light pointing along +z. It is stored for a light that LightEnable turns on
// before any SetLight, and Light returns it for a position past the last light.
D3DLIGHT8 DefaultLight() {
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

const D3DLIGHT8 DEFAULT_LIGHT = DefaultLight();

// The window Present shows the frame in.
HWND PresentationWindow(const D3DPRESENT_PARAMETERS& params, HWND focusWindow) {
    // The device window named in the parameters takes precedence; the focus window is used only
    // when none is named.
    return params.hDeviceWindow ? params.hDeviceWindow : focusWindow;
}

// ---- Clearing

// The value a clear writes, as one pixel. When it does not depend on what the pixel held
// (everything but the depth formats that keep their stencil bits) it can be stored as a
// repeated pattern.
struct ClearPattern {
    // One pixel as the clear's fill function writes it. Only the first `bytes` of the eight are
    // meaningful.
    BYTE pixel[8];
    // The pixel size of the buffer's format. It is 0 when the format has no size, and
    // MakeClearPattern then leaves `repeated` false.
    UINT bytes;
    // Set only when the filled pixel came out the same over two different starting contents.
    bool repeated;
};

// `fill(pixels, count)` is FillColor or FillDepth for the buffer's format.
template <class Fill>
ClearPattern MakeClearPattern(UINT bytes, Fill&& fill) {
    // Value-initialised, so a size that the buffer cannot hold returns with `repeated` false and
    // every clear goes through `fill`.
    ClearPattern pattern{};
    pattern.bytes = bytes;
    if (bytes == 0 || bytes > sizeof pattern.pixel) return pattern;
    BYTE other[sizeof pattern.pixel];
    std::memset(other, 0xFF, sizeof other);
    // Fills one pixel over zero bytes and one over 0xFF bytes. If a fill keeps some bits of the
    // old pixel, the two results differ in those bits. For example, a depth fill that keeps an
    // 8-bit stencil leaves 00 in one copy and FF in the other, so the pattern is not used.
    fill(pattern.pixel, 1);
    fill(other, 1);
    pattern.repeated = std::memcmp(pattern.pixel, other, bytes) == 0;
    return pattern;
}

// Stores `count` pixels of the pattern from `at` with the C library's fills, which write
// whole cache lines as fast as memory takes them: memset when the pattern's bytes are all
// alike, wmemset over 32-bit units otherwise. False for sizes other than 1, 2 and 4 bytes.
bool StorePattern(BYTE* at, const ClearPattern& pattern, std::size_t count) {
    // The pattern path is refused for a pattern that depends on old contents and for 8-byte or
    // 3-byte pixels. ClearAreas then falls back to `fill`.
    const UINT bytes = pattern.bytes;
    if (!pattern.repeated || (bytes != 1 && bytes != 2 && bytes != 4)) return false;
    // Nothing is stored for zero pixels, and true tells the caller that nothing else is needed.
    if (count == 0) return true;
    // When every byte of the pixel is the same, as with 00 00 00 00 or FF FF FF FF, a single
    // memset covers any pixel size.
    if (std::all_of(pattern.pixel, pattern.pixel + bytes, [&](BYTE b) { return b == pattern.pixel[0]; })) {
        std::memset(at, pattern.pixel[0], count * bytes);
        return true;
    }
    // The wide path below stores 32-bit units through wmemset, so it relies on wchar_t being four
    // bytes.
    static_assert(sizeof(wchar_t) == 4, "wmemset stores 32-bit units");
    // A one-byte pattern always has all bytes alike and took the memset path. This return guards
    // the wide path against it.
    if (bytes == 1) return false;
    // A 16-bit pattern starting halfway into a 32-bit unit takes one pixel first.
    if (reinterpret_cast<std::uintptr_t>(at) % 4 != 0) {
        // A four-byte pixel at an address that is not a multiple of 4 is left to the caller's
        // row-by-row fill.
        if (bytes == 4) return false;
        // A two-byte pixel starting two bytes into a 32-bit unit is written alone, and the
        // remaining count starts aligned. For example, 7 pixels at an address that is 2 mod 4 give
        // one pixel here, then 6 pixels as 3 units with no tail. The earlier count check
        // guarantees at least one pixel here.
        std::memcpy(at, pattern.pixel, 2);
        at += 2;
        --count;
    }
    // The 32-bit unit that wmemset repeats.
    std::uint32_t unit;
    if (bytes == 4) {
        std::memcpy(&unit, pattern.pixel, 4);
    } else {
        // A 16-bit pixel is doubled to fill the unit. For example, pixel bytes 1F F8 give the unit
        // bytes 1F F8 1F F8, so each store writes two pixels.
        std::memcpy(&unit, pattern.pixel, 2);
        std::memcpy(reinterpret_cast<BYTE*>(&unit) + 2, pattern.pixel, 2);
    }
    // Whole units covered by the remaining pixels. For example, 5 two-byte pixels make 10 bytes,
    // which is 2 units plus a 2-byte tail.
    const std::size_t units = count * bytes / 4;
    std::wmemset(reinterpret_cast<wchar_t*>(at), static_cast<wchar_t>(unit), units);
    // With two-byte pixels and an odd count, the last pixel is left over after the units and is
    // copied on its own.
    if (count * bytes % 4 != 0) std::memcpy(at + 4 * units, pattern.pixel, 2);
    return true;
}

// Clears the areas of one buffer: through the pattern where it can, whole unpadded rows in
// one store, else row by row through `fill`.
template <class Fill>
void ClearAreas(LevelStorage& storage, const std::vector<D3DRECT>& areas, Fill&& fill) {
    // The format, size and row pitch are read once per buffer. The same areas are then applied to
    // both the colour buffer and the depth buffer.
    const ImageDesc& desc = storage.Desc();
    const UINT bytes = storage.Layout().bytes;
    const UINT pitch = storage.Level().rowPitch;
    // The pattern is built once per buffer and reused for every area and every row.
    const ClearPattern pattern = MakeClearPattern(bytes, fill);
    BYTE* bits = storage.Bits();
    for (const D3DRECT& area : areas) {
        // Only the right and bottom edges are clamped here. Clear has already limited the left and
        // top edges to the viewport.
        const LONG x2 = std::min<LONG>(area.x2, static_cast<LONG>(desc.width));
        const LONG y2 = std::min<LONG>(area.y2, static_cast<LONG>(desc.height));
        // An area that is empty after clamping, or that lies past the buffer's edge, is skipped.
        if (area.x1 >= x2 || area.y1 >= y2) continue;
        const UINT width = static_cast<UINT>(x2 - area.x1);
        BYTE* first = bits + PixelOffset(storage.Layout(), pitch, static_cast<UINT>(area.x1), static_cast<UINT>(area.y1));
        const std::size_t rows = static_cast<std::size_t>(y2 - area.y1);
        // When the area's row bytes equal the pitch, the area spans whole unpadded rows and its
        // pixels are contiguous, so one store covers all of them. For example, a full 640-pixel
        // X8R8G8B8 area with pitch 2560 clears in one store. If StorePattern refuses, the row loop
        // below does the work.
        if (static_cast<std::size_t>(width) * bytes == pitch && StorePattern(first, pattern, width * rows)) continue;
        for (std::size_t y = 0; y < rows; ++y) {
            BYTE* row = first + y * pitch;
            // Each row tries the pattern first and falls back to the format's fill function.
            if (!StorePattern(row, pattern, width)) fill(row, width);
        }
    }
}

}  // namespace

// ---- Creation -------------------------------------------------------------------------------

HRESULT ResolvePresentParameters(const MachineProfile& profile, HWND focusWindow,
                                 const D3DPRESENT_PARAMETERS& requested, D3DPRESENT_PARAMETERS* resolved) {
    // The checks work on a copy. The caller's `resolved` is written only when every check passes,
    // and any failure leaves it untouched.
    D3DPRESENT_PARAMETERS p = requested;
    // Multisampled back buffers are refused outright.
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    // Only swap effects from DISCARD through COPY_VSYNC are accepted.
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) return D3DERR_INVALIDCALL;
    // One back buffer: the runtime keeps no chain of them.
    if (p.BackBufferCount > 1) return D3DERR_INVALIDCALL;
    // A count of 0 means one back buffer, so both 0 and 1 resolve to exactly one.
    p.BackBufferCount = 1;
    HWND window = PresentationWindow(p, focusWindow);
    // A device with neither a device window nor a focus window has nowhere to present, so creation
    // and Reset fail.
    if (!window) return D3DERR_INVALIDCALL;
    if (p.Windowed) {
        // A windowed device with no chosen format takes the display format from the machine
        // profile.
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = profile.displayFormat;
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            RECT client{};
            if (!GetClientRect(window, &client)) return D3DERR_INVALIDCALL;
            LONG width = client.right - client.left;
            LONG height = client.bottom - client.top;
            // A zero dimension takes the window's client size, with 1 as the floor. A minimised
            // window with a 0 by 0 client area therefore gets a 1 by 1 back buffer.
            if (p.BackBufferWidth == 0) p.BackBufferWidth = width > 0 ? static_cast<UINT>(width) : 1;
            if (p.BackBufferHeight == 0) p.BackBufferHeight = height > 0 ? static_cast<UINT>(height) : 1;
        }
    } else {
        // Full screen takes a mode no larger than the display.
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > profile.displayWidth ||
            p.BackBufferHeight > profile.displayHeight)
            return D3DERR_INVALIDCALL;
    }
    // The format and size checks run after the windowed defaults are filled in, so those defaults
    // are checked as well.
    if (!IsBackBufferFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
    if (p.BackBufferWidth > 16384 || p.BackBufferHeight > 16384) return D3DERR_INVALIDCALL;
    // The automatic depth buffer needs a depth format that the profile supports as a depth-stencil
    // surface.
    if (p.EnableAutoDepthStencil) {
        if (!IsDepthFormat(p.AutoDepthStencilFormat) ||
            !ProfileSupportsFormat(profile, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, p.AutoDepthStencilFormat))
            return D3DERR_INVALIDCALL;
    }
    *resolved = p;
    return D3D_OK;
}

// The parameters must already have passed ResolvePresentParameters. The order of the steps
// matters: the swap chain surfaces exist before SetDefaultState sizes the viewport, and the draw
// pipeline is made last so it receives a device whose surfaces and state are in place.
SoftwareDevice::SoftwareDevice(IDirect3D8* d3d, const MachineProfile& profile, D3DDEVTYPE type, HWND focusWindow,
                               DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& resolved)
    : d3d_(d3d), profile_(profile), type_(type), focusWindow_(focusWindow), behaviorFlags_(behaviorFlags),
      params_(resolved) {
    // The device keeps a reference on the Direct3D object; the destructor releases it last.
    d3d_->AddRef();
    RegisterDevice(this);
    CreateSwapChainSurfaces();
    SetDefaultState();
    pipeline_ = MakeDrawPipeline(*this);
}

// releasing_ stops DropObject, called by objects freed during teardown, from running
// DestroyIfUnused and deleting the device a second time.
SoftwareDevice::~SoftwareDevice() {
    releasing_ = true;
    // The pipeline goes first, because its bindings may drop objects that the device counts.
    pipeline_.reset();
    // The bound pointers are cleared without a Release. Release runs ReleaseBindings before the
    // count can reach zero, so by then only the device's own surfaces are bound.
    renderTarget_ = nullptr;
    depthStencil_ = nullptr;
    // The back buffer is destroyed explicitly before the member backFrame_, whose pixels it may
    // use as its memory.
    backBuffer_.reset();
    autoDepth_.reset();
    UnregisterDevice(this);
    d3d_->Release();
}

// Builds the back buffer, the optional depth buffer and a black front frame from params_. Both
// creation and Reset call it, so every step must also correctly replace the surfaces from an
// earlier call.
void SoftwareDevice::CreateSwapChainSurfaces() {
    ImageDesc back;
    back.format = params_.BackBufferFormat;
    back.usage = D3DUSAGE_RENDERTARGET;
    back.pool = D3DPOOL_DEFAULT;
    back.width = params_.BackBufferWidth;
    back.height = params_.BackBufferHeight;
    back.lockable = (params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    std::shared_ptr<WindowFrame> backFrame;
    LevelMemory backMemory;
    // For DISCARD with a 32-bit format, the back buffer's memory is the pixel vector of a
    // WindowFrame. Present can then hand the whole frame to the window without converting it.
    // Other cases leave backMemory empty.
    if (params_.SwapEffect == D3DSWAPEFFECT_DISCARD &&
        (back.format == D3DFMT_X8R8G8B8 || back.format == D3DFMT_A8R8G8B8)) {
        backFrame = std::make_shared<WindowFrame>();
        backFrame->width = back.width;
        backFrame->height = back.height;
        // One DWORD per pixel, width times height, with no padding between rows.
        backFrame->pixels.resize(static_cast<std::size_t>(back.width) * back.height);
        backMemory.bits = reinterpret_cast<BYTE*>(backFrame->pixels.data());
    }
    // The old back buffer goes before the frame that holds its pixels.
    backBuffer_ = std::make_unique<Surface>(this, nullptr, SurfaceRole::IMPLICIT, back, backMemory);
    backFrame_ = std::move(backFrame);
    // The old depth buffer is dropped before a new one is made, and stays dropped when the
    // parameters ask for none.
    autoDepth_.reset();
    if (params_.EnableAutoDepthStencil) {
        ImageDesc depth = back;
        depth.format = params_.AutoDepthStencilFormat;
        depth.usage = D3DUSAGE_DEPTHSTENCIL;
        // Only D16_LOCKABLE depth buffers can be locked.
        depth.lockable = depth.format == D3DFMT_D16_LOCKABLE;
        autoDepth_ = std::make_unique<Surface>(this, nullptr, SurfaceRole::IMPLICIT, depth);
    }
    // Both bindings point back at the device's own surfaces. Reset has already let go of any
    // surfaces the caller bound through ReleaseBindings.
    renderTarget_ = backBuffer_.get();
    depthStencil_ = autoDepth_.get();
    // Until the first Present the front buffer is opaque black.
    frontFrame_ = std::make_shared<WindowFrame>();
    frontFrame_->width = back.width;
    frontFrame_->height = back.height;
    // 0xFF000000 is black with full alpha in the frames' X8R8G8B8 layout.
    frontFrame_->pixels.assign(static_cast<std::size_t>(back.width) * back.height, 0xFF000000u);
    // Frames from before are dropped. A window still showing one keeps its own shared reference.
    earlierFrames_.clear();
}

void SoftwareDevice::SetDefaultState() {
    // States missing from the table start at 0. Every state in the table then gets its default
    // value.
    renderStates_.fill(0);
    for (const RenderStateDefault& entry : RENDER_STATE_DEFAULTS) renderStates_[entry.state] = entry.value;
    // Depth testing starts on only when an automatic depth buffer was asked for. Software vertex
    // processing follows the creation flags.
    renderStates_[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    renderStates_[D3DRS_SOFTWAREVERTEXPROCESSING] = (behaviorFlags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    transforms_.fill(IDENTITY);
    // The viewport covers the whole back buffer, with the Z range 0 to 1.
    viewport_ = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    material_ = {};
    lights_.clear();
    for (auto& plane : clipPlanes_) plane = {0.0f, 0.0f, 0.0f, 0.0f};
    clipStatus_ = {};
    palettes_.clear();
    // GetCurrentTexturePalette reports this value until SetCurrentTexturePalette names a palette
    // that exists.
    currentPalette_ = 0xFFFF;
    for (int i = 0; i < 256; ++i) {
        // Multiplying by 257 spreads 0..255 over the whole 16-bit range, giving an identity ramp:
        // 255 becomes 65535 and 128 becomes 32896.
        WORD value = static_cast<WORD>(i * 257);
        gammaRamp_.red[i] = gammaRamp_.green[i] = gammaRamp_.blue[i] = value;
    }
    // 96 vertex shader constant registers of four floats each, 384 floats in all, zeroed.
    vertexShaderConstants_.assign(96 * 4, 0.0f);
    // A Reset in the middle of a scene ends that scene.
    inScene_ = false;
}

// ---- Lifetime -------------------------------------------------------------------------------

HRESULT SoftwareDevice::QueryInterface(REFIID riid, void** object) {
    // A null output pointer is refused before any reference is taken.
    if (!object) return E_POINTER;
    // A successful query adds a reference, as COM requires. A failed one nulls the output.
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice8) {
        AddRef();
        *object = static_cast<IDirect3DDevice8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG SoftwareDevice::AddRef() { return ++references_; }

// A Release with no references left does nothing, so an extra Release cannot drive the count below
// zero.
ULONG SoftwareDevice::Release() {
    if (references_ == 0) return 0;
    if (--references_ > 0) return references_;
    // Reaching zero releases the bound resources. releasing_ stops the drops this causes from
    // deleting the device in the middle of the call. Afterwards the device is deleted only if no
    // created object still holds it; otherwise the last DropObject deletes it.
    releasing_ = true;
    ReleaseBindings();
    releasing_ = false;
    DestroyIfUnused();
    // Nothing after the possible delete reads a member, so returning the constant 0 stays valid.
    return 0;
}

// Every created object holds the device alive. Default-pool objects are counted separately because
// they block Reset.
void SoftwareDevice::HoldObject(bool defaultPool) {
    ++heldObjects_;
    if (defaultPool) ++defaultPoolObjects_;
}

void SoftwareDevice::DropObject(bool defaultPool) {
    --heldObjects_;
    if (defaultPool) --defaultPoolObjects_;
    // Once the device has no references, dropping the last object deletes it. During Release or
    // the destructor, releasing_ defers this.
    if (!releasing_) DestroyIfUnused();
}

void SoftwareDevice::DestroyIfUnused() {
    // heldObjects_ is compared with `<= 0` rather than `== 0`, so a count that has gone below zero
    // still allows the delete.
    if (references_ == 0 && heldObjects_ <= 0) delete this;
}

// A delta of n applies n single holds or drops. For example, -2 runs DropObject twice, and each
// drop may trigger the delete check.
void SoftwareDevice::CountObject(int delta, bool defaultPool) {
    CountLiveObjects(delta);
    for (; delta > 0; --delta) HoldObject(defaultPool);
    for (; delta < 0; ++delta) DropObject(defaultPool);
}

// The pipeline lets go of what it has bound, and the device's own back buffer and depth buffer are
// bound again. This releases the references held on any surfaces the caller set.
void SoftwareDevice::ReleaseBindings() {
    if (pipeline_) pipeline_->ReleaseBindings();
    BindRenderTarget(backBuffer_.get());
    BindDepthStencil(autoDepth_.get());
}

bool SoftwareDevice::IsOwnSurface(Surface* surface) const {
    return surface && surface->OwningDevice() == this;
}

// The device holds a reference on a render target or depth buffer the caller set; its own
// back buffer and depth buffer live as long as it does.
void SoftwareDevice::BindRenderTarget(Surface* target) {
    // Rebinding the same surface returns early. Otherwise a surface whose only reference is this
    // binding would be released before it was added back.
    if (target == renderTarget_) return;
    // The new surface gains its reference before the old one loses its own. Implicit surfaces are
    // never counted, since they live as long as the device.
    if (target && target->Role() != SurfaceRole::IMPLICIT) target->AddRef();
    Surface* old = renderTarget_;
    renderTarget_ = target;
    if (old && old->Role() != SurfaceRole::IMPLICIT) old->Release();
}

void SoftwareDevice::BindDepthStencil(Surface* depth) {
    // Same rules as BindRenderTarget. Null is a valid binding and means no depth buffer.
    if (depth == depthStencil_) return;
    if (depth && depth->Role() != SurfaceRole::IMPLICIT) depth->AddRef();
    Surface* old = depthStencil_;
    depthStencil_ = depth;
    if (old && old->Role() != SurfaceRole::IMPLICIT) old->Release();
}

// ---- Loss, reset, presentation ------------------------------------------------------------

void SoftwareDevice::MakeLost(UINT lostTests) {
    // lostTests is how many TestCooperativeLevel calls report the device as lost before it reports
    // not-reset. For example, with 2 the calls return DEVICELOST, DEVICELOST, then DEVICENOTRESET
    // until a successful Reset. Any scene in progress ends.
    loss_ = LossState::LOST;
    lostTestsLeft_ = lostTests;
    inScene_ = false;
}

HRESULT SoftwareDevice::TestCooperativeLevel() {
    switch (loss_) {
        case LossState::OPERATIONAL:
            return D3D_OK;
        case LossState::LOST:
            // Each call while lost uses up one of the remaining reports. After the last one the
            // device moves to NOT_RESET and stays there.
            if (lostTestsLeft_ > 0) {
                --lostTestsLeft_;
                return D3DERR_DEVICELOST;
            }
            loss_ = LossState::NOT_RESET;
            return D3DERR_DEVICENOTRESET;
        case LossState::NOT_RESET:
            break;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT SoftwareDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    // Reset is refused while lost reports remain. Once they are used up, Reset is accepted even
    // before TestCooperativeLevel has reported NOT_RESET.
    if (loss_ == LossState::LOST && lostTestsLeft_ > 0) return D3DERR_DEVICELOST;
    // The machine profile can force every Reset to fail.
    if (profile_.resetFails) return D3DERR_INVALIDCALL;
    // Bindings are let go before the checks below, and they stay let go even if a check then
    // refuses the Reset.
    ReleaseBindings();
    // Direct3D 8 refuses while default-pool resources, or references to the swap chain's
    // surfaces, are alive: those would outlive the buffers that Reset replaces.
    if (defaultPoolObjects_ > 0) return D3DERR_INVALIDCALL;
    // A reference the caller still holds on the back buffer or the automatic depth buffer blocks
    // Reset, because those surfaces are about to be replaced.
    if (backBuffer_->OwnReferences() > 0 || (autoDepth_ && autoDepth_->OwnReferences() > 0)) return D3DERR_INVALIDCALL;
    if (backBuffer_->Storage().IsLocked()) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS resolved;
    HRESULT hr = ResolvePresentParameters(profile_, focusWindow_, *parameters, &resolved);
    if (FAILED(hr)) return hr;
    // params_ changes only after the new parameters have resolved, so a failed Reset leaves the
    // old swap chain and state fully intact.
    params_ = resolved;
    CreateSwapChainSurfaces();
    SetDefaultState();
    loss_ = LossState::OPERATIONAL;
    lostTestsLeft_ = 0;
    return D3D_OK;
}

void SoftwareDevice::CountPresent() {
    ++presentCount_;
    // The profile's loss strikes once per device, after that many presents.
    if (!lossFired_ && profile_.loseDeviceAfterPresents != 0 && presentCount_ >= profile_.loseDeviceAfterPresents) {
        lossFired_ = true;
        MakeLost(profile_.lostTestCount);
    }
}

HRESULT SoftwareDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                const RGNDATA* dirtyRegion) {
    // Both lost states refuse Present with DEVICELOST.
    if (loss_ != LossState::OPERATIONAL) return D3DERR_DEVICELOST;
    LevelStorage& back = backBuffer_->Storage();
    if (back.IsLocked()) return D3DERR_INVALIDCALL;
    const ImageDesc& desc = back.Desc();
    // backFrame_ is set only for a DISCARD chain with a 32-bit format. Any other chain converts
    // the back buffer into a free frame on every Present.
    const bool handOver = backFrame_ != nullptr;
    std::shared_ptr<WindowFrame> frame;
    if (handOver) {
        // The back buffer is the frame as it is.
        frame = std::move(backFrame_);
    } else {
        frame = TakeFreeFrame(desc.width, desc.height);
        ConvertRowsToX8R8G8B8(back.Bits(), back.Level().rowPitch, desc.format, desc.width, desc.height,
                              frame->pixels.data());
    }
    // The old front frame joins the list, because a window may still be showing it.
    earlierFrames_.push_back(std::move(frontFrame_));
    frontFrame_ = std::move(frame);
    // Frames that no window holds any more are let go but one; the frame a window shows
    // until this Present is still held here and is free once the window has the new one.
    bool keptFree = false;
    for (auto it = earlierFrames_.begin(); it != earlierFrames_.end();) {
        // A use count of 1 means only this list holds the frame. The first such frame is kept as a
        // spare, because std::exchange returns false only the first time, and the rest are freed.
        // For example, with counts [1, 2, 1, 1], the first two are kept and the last two erased.
        if (it->use_count() == 1 && std::exchange(keptFree, true))
            it = earlierFrames_.erase(it);
        else
            ++it;
    }
    HWND window = destWindowOverride ? destWindowOverride : PresentationWindow(params_, focusWindow_);
    // An override window supplied by the caller takes precedence over the device window for this
    // Present only.
    const bool shown = PresentToWindow(window, frontFrame_);
    // The back buffer is given new memory even when the window refused the frame, so it is never
    // left pointing at pixels a window holds. Its contents are whatever the reused frame last
    // held, which DISCARD allows.
    if (handOver) {
        // The back buffer moves onto a frame no window holds: usually the one the window
        // has just let go of, so that two frames take turns.
        backFrame_ = TakeFreeFrame(desc.width, desc.height);
        back.ReplaceMemory(reinterpret_cast<BYTE*>(backFrame_->pixels.data()));
    }
    // Only a frame that the window accepted counts toward the profile's device loss.
    if (!shown) return D3DERR_INVALIDCALL;
    CountPresent();
    return D3D_OK;
}

// Reuses the first frame that only the list holds, or makes a new one. Resizing keeps the old
// pixels of a reused frame, so callers must overwrite every pixel or not depend on their contents.
std::shared_ptr<WindowFrame> SoftwareDevice::TakeFreeFrame(UINT width, UINT height) {
    std::shared_ptr<WindowFrame> frame;
    for (auto it = earlierFrames_.begin(); it != earlierFrames_.end(); ++it) {
        if (it->use_count() != 1) continue;
        // The windows let go of their references on other threads too (a window destroyed
        // there): the fence orders their last reads of the pixels, which come before their
        // release of the count, before the writes of the new frame.
        std::atomic_thread_fence(std::memory_order_acquire);
        frame = std::move(*it);
        earlierFrames_.erase(it);
        break;
    }
    if (!frame) frame = std::make_shared<WindowFrame>();
    frame->width = width;
    frame->height = height;
    frame->pixels.resize(static_cast<std::size_t>(width) * height);
    return frame;
}

HRESULT SoftwareDevice::GetFrontBuffer(IDirect3DSurface8* destinationSurface) {
    // The last presented frame, as A8R8G8B8, at the top left of the surface.
    Surface* destination = AsRuntimeSurface(destinationSurface);
    // Only A8R8G8B8 surfaces are accepted. The frame is copied into the top left of the surface,
    // and the surface must be at least as large as the frame.
    if (!destination || destination->Desc().format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
    LevelStorage& storage = destination->Storage();
    const WindowFrame& front = *frontFrame_;
    if (storage.IsLocked() || storage.Desc().width < front.width || storage.Desc().height < front.height)
        return D3DERR_INVALIDCALL;
    BYTE* bits = storage.Bits();
    for (UINT y = 0; y < front.height; ++y) {
        const DWORD* row = front.pixels.data() + static_cast<std::size_t>(y) * front.width;
        auto* out = reinterpret_cast<DWORD*>(bits + static_cast<std::size_t>(y) * storage.Level().rowPitch);
        // Frames are X8R8G8B8, so the unused top byte is forced to full alpha. Pixels outside the
        // frame's area are left as they were.
        for (UINT x = 0; x < front.width; ++x) out[x] = row[x] | 0xFF000000u;
    }
    return D3D_OK;
}

HRESULT SoftwareDevice::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    // There is only one back buffer and only mono presentation, so any other request fails and
    // nulls the output.
    if (backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO) {
        *surface = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // The caller receives its own reference on the back buffer.
    backBuffer_->AddRef();
    *surface = backBuffer_.get();
    return D3D_OK;
}

HRESULT SoftwareDevice::BeginScene() {
    // Scenes cannot nest, and EndScene without a matching BeginScene is refused.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT SoftwareDevice::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT SoftwareDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                              DWORD stencil) {
    constexpr DWORD KNOWN = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    // At least one known flag is required. Any unknown bit refuses the whole call.
    if (flags == 0 || (flags & ~KNOWN)) return D3DERR_INVALIDCALL;
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    if (flags & D3DCLEAR_ZBUFFER) {
        // The Z value must lie in 0..1, and the negated test also refuses NaN. A depth clear with
        // no depth buffer bound is refused.
        if (!depthStencil_ || !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
    }
    // Stencil bits are not cleared: the runtime keeps no stencil buffer of its own.
    D3DRECT viewport{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
                     static_cast<LONG>(viewport_.X + viewport_.Width), static_cast<LONG>(viewport_.Y + viewport_.Height)};
    std::vector<D3DRECT> areas;
    // With no rectangles the whole viewport is cleared. A null array with a nonzero count was
    // already refused above.
    if (count == 0 || !rects) {
        areas.push_back(viewport);
    } else {
        for (DWORD i = 0; i < count; ++i) {
            // Each rectangle is cut to the viewport, and empty results are dropped. For example,
            // with a viewport of 0,0,640,480, the rectangle -10,100,700,200 becomes 0,100,640,200.
            D3DRECT r = rects[i];
            r.x1 = std::max(r.x1, viewport.x1);
            r.y1 = std::max(r.y1, viewport.y1);
            r.x2 = std::min(r.x2, viewport.x2);
            r.y2 = std::min(r.y2, viewport.y2);
            if (r.x1 < r.x2 && r.y1 < r.y2) areas.push_back(r);
        }
    }
    // A target whose format cannot be encoded is skipped without an error.
    if ((flags & D3DCLEAR_TARGET) && renderTarget_ && CanEncodeColor(renderTarget_->Desc().format)) {
        const D3DFORMAT format = renderTarget_->Desc().format;
        ClearAreas(renderTarget_->Storage(), areas, [&](BYTE* row, UINT width) { FillColor(row, format, width, color); });
    }
    if ((flags & D3DCLEAR_ZBUFFER) && depthStencil_) {
        const D3DFORMAT format = depthStencil_->Desc().format;
        ClearAreas(depthStencil_->Storage(), areas, [&](BYTE* row, UINT width) { FillDepth(row, format, width, z); });
    }
    return D3D_OK;
}

// ---- Queries --------------------------------------------------------------------------------

UINT SoftwareDevice::GetAvailableTextureMem() { return 64u * 1024u * 1024u; }

// Accepted and ignored; there is no managed memory to discard.
HRESULT SoftwareDevice::ResourceManagerDiscardBytes(DWORD bytes) { return D3D_OK; }

HRESULT SoftwareDevice::GetDirect3D(IDirect3D8** d3d) {
    if (!d3d) return D3DERR_INVALIDCALL;
    // The caller receives its own reference on the Direct3D object.
    d3d_->AddRef();
    *d3d = d3d_;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = profile_.caps;
    caps->DeviceType = type_;
    caps->AdapterOrdinal = D3DADAPTER_DEFAULT;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = {profile_.displayWidth, profile_.displayHeight, profile_.refreshRate, profile_.displayFormat};
    return D3D_OK;
}

HRESULT SoftwareDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    *parameters = {D3DADAPTER_DEFAULT, type_, focusWindow_, behaviorFlags_};
    return D3D_OK;
}

HRESULT SoftwareDevice::SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface8* cursorBitmap) {
    Surface* cursor = AsRuntimeSurface(cursorBitmap);
    // The cursor bitmap is only checked for format. Nothing is stored, so the cursor never
    // changes.
    if (!cursor || cursor->Desc().format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

void SoftwareDevice::SetCursorPosition(int x, int y, DWORD flags) {}

BOOL SoftwareDevice::ShowCursor(BOOL show) {
    BOOL old = cursorShown_;
    // Any nonzero value counts as TRUE. The previous setting is returned.
    cursorShown_ = show ? TRUE : FALSE;
    return old;
}

HRESULT SoftwareDevice::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain8** swapChain) {
    // Additional swap chains are never created. The output is still nulled when a pointer is
    // given.
    if (swapChain) *swapChain = nullptr;
    return D3DERR_INVALIDCALL;
}

HRESULT SoftwareDevice::GetRasterStatus(D3DRASTER_STATUS* status) { return D3DERR_INVALIDCALL; }

void SoftwareDevice::SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) {
    // The flags are ignored and a null ramp is ignored. The ramp is stored but not applied to
    // presented frames.
    if (ramp) gammaRamp_ = *ramp;
}

void SoftwareDevice::GetGammaRamp(D3DGAMMARAMP* ramp) {
    if (ramp) *ramp = gammaRamp_;
}

// ---- Render targets -------------------------------------------------------------------------

HRESULT SoftwareDevice::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil) {
    Surface* target = renderTarget_;
    // A null render target keeps the current one. Because of that rule, renderTarget_ is never
    // null once the swap chain exists.
    if (renderTarget) {
        target = AsRuntimeSurface(renderTarget);
        if (!IsOwnSurface(target) || !(target->Desc().usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    }
    Surface* depth = nullptr;
    // A null depth surface unbinds depth. A given one must be at least as large as the render
    // target.
    if (newZStencil) {
        depth = AsRuntimeSurface(newZStencil);
        if (!IsOwnSurface(depth) || !(depth->Desc().usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
        if (depth->Desc().width < target->Desc().width || depth->Desc().height < target->Desc().height)
            return D3DERR_INVALIDCALL;
    }
    // Every check runs before anything is bound, so a refused call changes nothing.
    BindRenderTarget(target);
    BindDepthStencil(depth);
    // Setting a render target resets the viewport to cover the whole target.
    viewport_ = {0, 0, target->Desc().width, target->Desc().height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT SoftwareDevice::GetRenderTarget(IDirect3DSurface8** renderTarget) {
    if (!renderTarget) return D3DERR_INVALIDCALL;
    renderTarget_->AddRef();
    *renderTarget = renderTarget_;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) {
    if (!zStencilSurface) return D3DERR_INVALIDCALL;
    // When no depth buffer is bound, the output is nulled and NOTFOUND is returned.
    if (!depthStencil_) {
        *zStencilSurface = nullptr;
        return D3DERR_NOTFOUND;
    }
    depthStencil_->AddRef();
    *zStencilSurface = depthStencil_;
    return D3D_OK;
}

// ---- Fixed-function state -------------------------------------------------------------------

HRESULT SoftwareDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix || !IsTransformState(state)) return D3DERR_INVALIDCALL;
    transforms_[state] = *matrix;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix || !IsTransformState(state)) return D3DERR_INVALIDCALL;
    *matrix = transforms_[state];
    return D3D_OK;
}

// The result is matrix times current, with the given matrix on the left, so for row vectors it is
// applied first. Each entry is sum over k of matrix[r][k] times current[k][c], built into a
// separate product so that no input is overwritten while it is still being read.
HRESULT SoftwareDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix || !IsTransformState(state)) return D3DERR_INVALIDCALL;
    // The new matrix is matrix x current: it applies first to row vectors.
    const D3DMATRIX current = transforms_[state];
    D3DMATRIX product{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += matrix->m[r][k] * current.m[k][c];
            product.m[r][c] = sum;
        }
    transforms_[state] = product;
    return D3D_OK;
}

const D3DMATRIX& SoftwareDevice::Transform(D3DTRANSFORMSTATETYPE state) const {
    // A state number outside the transform ranges yields the identity rather than reading past
    // transforms_.
    return IsTransformState(state) ? transforms_[state] : IDENTITY;
}

HRESULT SoftwareDevice::SetViewport(const D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    const ImageDesc& target = renderTarget_->Desc();
    // X and Y are checked first, so the subtractions cannot wrap. For example, with a 640-wide
    // target, X=600 and Width=50 is refused because 50 is greater than 40.
    if (viewport->Width == 0 || viewport->Height == 0 || viewport->X >= target.width || viewport->Y >= target.height ||
        viewport->Width > target.width - viewport->X || viewport->Height > target.height - viewport->Y)
        return D3DERR_INVALIDCALL;
    // Each depth bound must lie in 0..1. The negated form also refuses NaN.
    if (!(viewport->MinZ >= 0.0f && viewport->MinZ <= 1.0f && viewport->MaxZ >= 0.0f && viewport->MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    viewport_ = *viewport;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetViewport(D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT SoftwareDevice::SetMaterial(const D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    material_ = *material;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetMaterial(D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

HRESULT SoftwareDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
    if (!light) return D3DERR_INVALIDCALL;
    if (light->Type != D3DLIGHT_POINT && light->Type != D3DLIGHT_SPOT && light->Type != D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    // A negative or NaN range is refused. Other fields of the light are taken as given.
    if (!(light->Range >= 0.0f)) return D3DERR_INVALIDCALL;
    auto found = lights_.find(index);
    if (found == lights_.end()) {
        // A light set for the first time starts disabled. Setting it again keeps its enabled flag.
        lights_[index] = {*light, FALSE};
    } else {
        found->second.light = *light;
    }
    return D3D_OK;
}

HRESULT SoftwareDevice::GetLight(DWORD index, D3DLIGHT8* light) {
    auto found = lights_.find(index);
    if (!light || found == lights_.end()) return D3DERR_INVALIDCALL;
    *light = found->second.light;
    return D3D_OK;
}

HRESULT SoftwareDevice::LightEnable(DWORD index, BOOL enable) {
    auto found = lights_.find(index);
    // Enabling a light that was never set first stores the default light at that index.
    if (found == lights_.end()) found = lights_.emplace(index, LightSlot{DEFAULT_LIGHT, FALSE}).first;
    found->second.enabled = enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetLightEnable(DWORD index, BOOL* enable) {
    auto found = lights_.find(index);
    if (!enable || found == lights_.end()) return D3DERR_INVALIDCALL;
    *enable = found->second.enabled;
    return D3D_OK;
}

// The index is a position in lights_ iteration order, not the number given to SetLight. Reaching
// it walks the container, so the cost grows with the index.
const D3DLIGHT8& SoftwareDevice::Light(UINT index, BOOL* enabled) const {
    // A position past the end returns the default light, reported as disabled.
    if (index >= lights_.size()) {
        if (enabled) *enabled = FALSE;
        return DEFAULT_LIGHT;
    }
    auto it = lights_.begin();
    std::advance(it, index);
    if (enabled) *enabled = it->second.enabled;
    return it->second.light;
}

HRESULT SoftwareDevice::SetClipPlane(DWORD index, const float* plane) {
    // The index must fall within clipPlanes_. Each plane is four floats.
    if (!plane || index >= clipPlanes_.size()) return D3DERR_INVALIDCALL;
    std::copy(plane, plane + 4, clipPlanes_[index].begin());
    return D3D_OK;
}

HRESULT SoftwareDevice::GetClipPlane(DWORD index, float* plane) {
    if (!plane || index >= clipPlanes_.size()) return D3DERR_INVALIDCALL;
    std::copy(clipPlanes_[index].begin(), clipPlanes_[index].end(), plane);
    return D3D_OK;
}

HRESULT SoftwareDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (!IsRenderState(state)) return D3DERR_INVALIDCALL;
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || !IsRenderState(state)) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

// Checks only the array bound, not the table of accepted states, and returns 0 beyond it.
DWORD SoftwareDevice::RenderState(D3DRENDERSTATETYPE state) const {
    return state < renderStates_.size() ? renderStates_[state] : 0;
}

// State blocks are not offered: nothing in the system records state.
HRESULT SoftwareDevice::BeginStateBlock() { return D3DERR_INVALIDCALL; }
HRESULT SoftwareDevice::EndStateBlock(DWORD* token) { return D3DERR_INVALIDCALL; }
HRESULT SoftwareDevice::ApplyStateBlock(DWORD token) { return D3DERR_INVALIDCALL; }
HRESULT SoftwareDevice::CaptureStateBlock(DWORD token) { return D3DERR_INVALIDCALL; }
HRESULT SoftwareDevice::DeleteStateBlock(DWORD token) { return D3DERR_INVALIDCALL; }
HRESULT SoftwareDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) { return D3DERR_INVALIDCALL; }

HRESULT SoftwareDevice::SetClipStatus(const D3DCLIPSTATUS8* clipStatus) {
    if (!clipStatus) return D3DERR_INVALIDCALL;
    clipStatus_ = *clipStatus;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetClipStatus(D3DCLIPSTATUS8* clipStatus) {
    if (!clipStatus) return D3DERR_INVALIDCALL;
    *clipStatus = clipStatus_;
    return D3D_OK;
}

HRESULT SoftwareDevice::ValidateDevice(DWORD* passes) {
    if (!passes) return D3DERR_INVALIDCALL;
    *passes = 1;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetInfo(DWORD devInfoId, void* devInfo, DWORD devInfoSize) { return S_FALSE; }

HRESULT SoftwareDevice::SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) {
    // Setting entries for a palette number creates that palette. All 256 entries are always copied
    // from the caller's array.
    if (!entries || paletteNumber > 0xFFFF) return D3DERR_INVALIDCALL;
    std::copy(entries, entries + 256, palettes_[paletteNumber].begin());
    return D3D_OK;
}

HRESULT SoftwareDevice::GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) {
    auto found = palettes_.find(paletteNumber);
    if (!entries || found == palettes_.end()) return D3DERR_INVALIDCALL;
    std::copy(found->second.begin(), found->second.end(), entries);
    return D3D_OK;
}

HRESULT SoftwareDevice::SetCurrentTexturePalette(UINT paletteNumber) {
    // Only a palette that has been set can become current.
    if (palettes_.find(paletteNumber) == palettes_.end()) return D3DERR_INVALIDCALL;
    currentPalette_ = paletteNumber;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetCurrentTexturePalette(UINT* paletteNumber) {
    if (!paletteNumber) return D3DERR_INVALIDCALL;
    *paletteNumber = currentPalette_;
    return D3D_OK;
}

HRESULT SoftwareDevice::SetVertexShaderConstant(DWORD registerIndex, const void* constantData, DWORD constantCount) {
    // registerIndex is checked first, so 96 - registerIndex cannot wrap. For example, index 90
    // accepts up to 6 registers; a count of 7 is refused.
    if (!constantData || registerIndex > 96 || constantCount > 96 - registerIndex) return D3DERR_INVALIDCALL;
    std::memcpy(vertexShaderConstants_.data() + registerIndex * 4, constantData, constantCount * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT SoftwareDevice::GetVertexShaderConstant(DWORD registerIndex, void* constantData, DWORD constantCount) {
    if (!constantData || registerIndex > 96 || constantCount > 96 - registerIndex) return D3DERR_INVALIDCALL;
    std::memcpy(constantData, vertexShaderConstants_.data() + registerIndex * 4, constantCount * 4 * sizeof(float));
    return D3D_OK;
}

// Vertex shader programs, pixel shaders, patches and ProcessVertices are beyond the
// fixed-function pipeline the caps report.
HRESULT SoftwareDevice::GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* sizeOfData) {
    return D3DERR_INVALIDCALL;
}
HRESULT SoftwareDevice::GetVertexShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) {
    return D3DERR_INVALIDCALL;
}
HRESULT SoftwareDevice::ProcessVertices(UINT sourceStartIndex, UINT destIndex, UINT vertexCount,
                                        IDirect3DVertexBuffer8* destinationBuffer, DWORD flags) {
    return D3DERR_INVALIDCALL;
}
HRESULT SoftwareDevice::CreatePixelShader(const DWORD* function, DWORD* handle) { return D3DERR_INVALIDCALL; }
// Only handle 0, meaning no pixel shader, is accepted. GetPixelShader therefore always reports 0.
HRESULT SoftwareDevice::SetPixelShader(DWORD handle) { return handle == 0 ? D3D_OK : D3DERR_INVALIDCALL; }
HRESULT SoftwareDevice::GetPixelShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = 0;
    return D3D_OK;
}
HRESULT SoftwareDevice::DeletePixelShader(DWORD handle) { return D3DERR_INVALIDCALL; }
HRESULT SoftwareDevice::SetPixelShaderConstant(DWORD registerIndex, const void* constantData, DWORD constantCount) {
    return D3DERR_INVALIDCALL;
}
HRESULT SoftwareDevice::GetPixelShaderConstant(DWORD registerIndex, void* constantData, DWORD constantCount) {
    return D3DERR_INVALIDCALL;
}
HRESULT SoftwareDevice::GetPixelShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) {
    return D3DERR_INVALIDCALL;
}
HRESULT SoftwareDevice::DrawRectPatch(UINT handle, const float* numSegs, const D3DRECTPATCH_INFO* info) {
    return D3DERR_INVALIDCALL;
}
HRESULT SoftwareDevice::DrawTriPatch(UINT handle, const float* numSegs, const D3DTRIPATCH_INFO* info) {
    return D3DERR_INVALIDCALL;
}
HRESULT SoftwareDevice::DeletePatch(UINT handle) { return D3DERR_INVALIDCALL; }

// ---- DeviceContext storage ------------------------------------------------------------------

StorageView SoftwareDevice::RenderTarget() { return renderTarget_ ? renderTarget_->Storage().View() : StorageView{}; }

// With no depth buffer bound, the drawing half receives an empty view.
StorageView SoftwareDevice::DepthBuffer() { return depthStencil_ ? depthStencil_->Storage().View() : StorageView{}; }

// Cube faces are addressed as level + face x GetLevelCount(); volume textures have no
// 2D storage to offer.
bool SoftwareDevice::TextureLevel(IDirect3DBaseTexture8* texture, UINT level, StorageView* view) {
    if (!texture || !view) return false;
    Surface* surface = nullptr;
    if (Texture* plain = AsRuntimeTexture(texture)) {
        // A plain texture's level number is used as it is. A level it does not have leaves surface
        // null, and the call returns false.
        surface = plain->Level(level);
    } else if (CubeTexture* cube = AsRuntimeCubeTexture(texture)) {
        UINT levels = cube->GetLevelCount();
        // For example, with 5 levels per face, level 12 is face 2, level 2.
        surface = cube->Face(level / levels, level % levels);
    }
    // Volume textures match neither cast, so they always return false.
    if (!surface) return false;
    *view = surface->Storage().ReadView();
    return true;
}

// ---- The drawing half -----------------------------------------------------------------------

HRESULT SoftwareDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           IDirect3DVertexBuffer8** buffer) {
    // The calls below go to the pipeline made in the constructor. pipeline_ is reset only in the
    // destructor, so it is always set while the device can be called.
    return pipeline_->CreateVertexBuffer(length, usage, fvf, pool, buffer);
}
HRESULT SoftwareDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          IDirect3DIndexBuffer8** buffer) {
    return pipeline_->CreateIndexBuffer(length, usage, format, pool, buffer);
}
HRESULT SoftwareDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) {
    return pipeline_->SetStreamSource(streamNumber, streamData, stride);
}
HRESULT SoftwareDevice::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride) {
    return pipeline_->GetStreamSource(streamNumber, streamData, stride);
}
HRESULT SoftwareDevice::SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) {
    return pipeline_->SetIndices(indexData, baseVertexIndex);
}
HRESULT SoftwareDevice::GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) {
    return pipeline_->GetIndices(indexData, baseVertexIndex);
}
HRESULT SoftwareDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                           DWORD usage) {
    return pipeline_->CreateVertexShader(declaration, function, handle, usage);
}
HRESULT SoftwareDevice::SetVertexShader(DWORD handle) { return pipeline_->SetVertexShader(handle); }
HRESULT SoftwareDevice::GetVertexShader(DWORD* handle) { return pipeline_->GetVertexShader(handle); }
HRESULT SoftwareDevice::DeleteVertexShader(DWORD handle) { return pipeline_->DeleteVertexShader(handle); }
HRESULT SoftwareDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    return pipeline_->GetTexture(stage, texture);
}
HRESULT SoftwareDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    return pipeline_->SetTexture(stage, texture);
}
HRESULT SoftwareDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    return pipeline_->GetTextureStageState(stage, type, value);
}
HRESULT SoftwareDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return pipeline_->SetTextureStageState(stage, type, value);
}
HRESULT SoftwareDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
    return pipeline_->DrawPrimitive(primitiveType, startVertex, primitiveCount);
}
HRESULT SoftwareDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices,
                                             UINT startIndex, UINT primitiveCount) {
    return pipeline_->DrawIndexedPrimitive(primitiveType, minIndex, numVertices, startIndex, primitiveCount);
}
HRESULT SoftwareDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                        const void* vertexStreamZeroData, UINT vertexStreamZeroStride) {
    return pipeline_->DrawPrimitiveUP(primitiveType, primitiveCount, vertexStreamZeroData, vertexStreamZeroStride);
}
HRESULT SoftwareDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex,
                                               UINT numVertexIndices, UINT primitiveCount, const void* indexData,
                                               D3DFORMAT indexDataFormat, const void* vertexStreamZeroData,
                                               UINT vertexStreamZeroStride) {
    return pipeline_->DrawIndexedPrimitiveUP(primitiveType, minVertexIndex, numVertexIndices, primitiveCount,
                                             indexData, indexDataFormat, vertexStreamZeroData, vertexStreamZeroStride);
}

}  // namespace runtime
