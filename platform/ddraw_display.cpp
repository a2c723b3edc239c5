// The root object and the display object: cooperative level, display mode and the making of
// surfaces. Only these calls change what the backend shows as the display.
#include <string>

#include "platform/bitmap_file.h"
#include "platform/call.h"
#include "platform/ddraw.h"

namespace {

// Both bits must be present for exclusive use; the options below may be added to them but are not
// required.
constexpr uint32_t kExclusiveLevel = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE;
constexpr uint32_t kExclusiveOptions = DDSCL_ALLOWREBOOT | DDSCL_ALLOWMODEX;
// Larger offscreen surfaces are refused rather than allocated: 64 Mi pixels is 256 MiB.
constexpr int64_t kMaxSurfacePixels = int64_t{1} << 26;
// Bounds each side as well as the area, so four bytes times the width stays far inside 32 bits.
// 32768x2048 is exactly 64 Mi pixels and is accepted; 32768x2049 is refused by the area limit.
constexpr int32_t kMaxSurfaceSide = 32768;

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

// Checks an offscreen description; on success sets width and height.
HRESULT CheckOffscreen(Op op, const DDSURFACEDESC2& d, int32_t& w, int32_t& h) {
  constexpr uint32_t known = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  // Extra fields are refused before missing ones are looked for, so a description with both
  // problems reports DDERR_UNSUPPORTED.
  if ((d.dwFlags & ~known) != 0)
    return call::Fail(op, DDERR_UNSUPPORTED,
                      "description flags " + call::HexText(d.dwFlags) +
                          " ask for more than caps, width and height");
  if ((d.dwFlags & known) != known || d.ddsCaps.dwCaps != DDSCAPS_OFFSCREENPLAIN)
    return call::Fail(op, DDERR_INVALIDPARAMS,
                      "an offscreen surface needs caps, width and height, with the "
                      "offscreen-plain capability only");
  // The sizes are unsigned, so a negative number stored by the caller arrives as a huge one and
  // fails the upper limit. The area is multiplied in 64 bits so that it cannot wrap before it is
  // compared.
  if (d.dwWidth < 1 || d.dwHeight < 1 || d.dwWidth > kMaxSurfaceSide ||
      d.dwHeight > kMaxSurfaceSide || int64_t{d.dwWidth} * int64_t{d.dwHeight} > kMaxSurfacePixels)
    return call::Fail(op, DDERR_INVALIDPARAMS,
                      "surface size " + std::to_string(d.dwWidth) + "x" +
                          std::to_string(d.dwHeight) + " is out of range");
  // Written only once every check has passed; at most 32768 each, the values survive the change of
  // sign type.
  w = static_cast<int32_t>(d.dwWidth);
  h = static_cast<int32_t>(d.dwHeight);
  return DD_OK;
}

// Surfaces are numbered in the order they are made, for the record of calls.
int32_t NextSurfaceId() {
  // A number is used up when it is taken, even if loading the surface's picture then fails, so the
  // surfaces a record shows can have gaps in their numbers.
  return ++Session::Current().surfacesMade;
}

}  // namespace

HRESULT DirectX7::Create(DirectX7** dx) {
  *dx = nullptr;
  return call::Run(Op::DirectX7, [&] {
    auto& roots = Session::Current().roots;
    // The session owns the root through a pointer, so the address handed out stays good when more
    // roots are added to the list.
    roots.push_back(std::make_unique<DirectX7>());
    *dx = roots.back().get();
    return DD_OK;
  });
}

HRESULT DirectX7::DirectDrawCreate(const std::string& guid, DirectDraw7** dd) {
  constexpr Op op = Op::DirectDrawCreate;
  *dd = nullptr;
  return call::Run(
      op,
      [&] {
        if (!guid.empty())
          return call::Fail(op, DDERR_INVALIDPARAMS,
                            "no display driver is known as " + Quote(guid));
        // Each root holds one display object of its own. A second request is refused, since
        // replacing the first would destroy it and every surface it owns.
        if (display_ != nullptr)
          return call::Fail(op, DDERR_GENERIC, "the default display driver is already in use");
        display_ = std::make_unique<DirectDraw7>();
        *dd = display_.get();
        return DD_OK;
      },
      call::Quoted{guid});
}

DirectDraw7::DirectDraw7() = default;
// Destroying the list of surfaces needs their complete type, which the header has only declared at
// the point where this class is defined.
DirectDraw7::~DirectDraw7() = default;

// Takes ownership for the life of the display object. The list holds pointers, not surfaces, so
// raw pointers given out earlier stay valid when it grows.
DirectDrawSurface7* DirectDraw7::Keep(std::unique_ptr<DirectDrawSurface7> surface) {
  surfaces_.push_back(std::move(surface));
  return surfaces_.back().get();
}

// Records the level that SetDisplayMode and the making of a flip chain look at later. Raising it
// does not touch the screen; returning to normal does, if a mode is set.
HRESULT DirectDraw7::SetCooperativeLevel(int32_t hwnd, uint32_t flags) {
  constexpr Op op = Op::SetCooperativeLevel;
  return call::Run(
      op,
      [&] {
        Session& s = Session::Current();
        if (hwnd != Session::kMainWindowHandle)
          return call::Fail(op, DDERR_INVALIDPARAMS,
                            "window handle " + std::to_string(hwnd) + " is not the main window's");
        if (flags == DDSCL_NORMAL) {
          // Giving up exclusive use gives the desktop back too, as the system does.
          if (s.display.modeSet) s.backend.LeaveFullScreen();
          // Cleared along with the screen, so that Flip refuses to present and a later
          // SetDisplayMode asks the backend for the screen again.
          s.display.modeSet = false;
          s.display.cooperativeLevel = flags;
          return DD_OK;
        }
        // The first half refuses a level lacking either required bit, such as full screen without
        // exclusive; the second refuses any bit outside the required and optional ones.
        if ((flags & kExclusiveLevel) != kExclusiveLevel ||
            (flags & ~(kExclusiveLevel | kExclusiveOptions)) != 0)
          return call::Fail(op, DDERR_INVALIDPARAMS,
                            "cooperative level " + call::HexText(flags) +
                                " is neither normal nor exclusive full screen");
        s.display.cooperativeLevel = flags;
        return DD_OK;
      },
      hwnd, call::Hex{flags});
}

// Must follow SetCooperativeLevel with the exclusive level, and must precede making the flip
// chain.
HRESULT DirectDraw7::SetDisplayMode(int32_t width, int32_t height, int32_t bpp, int32_t refreshRate,
                                    uint32_t flags) {
  constexpr Op op = Op::SetDisplayMode;
  return call::Run(
      op,
      [&] {
        Session& s = Session::Current();
        if ((s.display.cooperativeLevel & DDSCL_EXCLUSIVE) == 0)
          return call::Fail(op, DDERR_NOEXCLUSIVEMODE,
                            "the display mode can only be set at the exclusive level");
        if (width != kDisplayWidth || height != kDisplayHeight || bpp != kDisplayBits ||
            refreshRate != 0 || flags != 0)
          return call::Fail(op, DDERR_UNSUPPORTEDMODE,
                            "mode " + std::to_string(width) + " " + std::to_string(height) + " " +
                                std::to_string(bpp) + " " + std::to_string(refreshRate) + " " +
                                std::to_string(flags) + " is not offered; only " +
                                DisplayModeText() + " at the default rate is");
        // Setting the mode again while it is set succeeds without entering full screen twice. If
        // the backend fails, the flag stays false, so the call can be tried again.
        if (!s.display.modeSet) {
          std::string error;
          if (!s.backend.EnterFullScreen(error))
            return call::Fail(op, DDERR_GENERIC, "cannot take the screen: " + error);
        }
        s.display.modeSet = true;
        return DD_OK;
      },
      width, height, bpp, refreshRate, flags);
}

// Succeeds even when no mode is set, and leaves the screen only if this session took it. The
// cooperative level is kept, so the mode can be set again without asking for exclusive use first.
HRESULT DirectDraw7::RestoreDisplayMode() {
  return call::Run(Op::RestoreDisplayMode, [&] {
    Session& s = Session::Current();
    if (s.display.modeSet) s.backend.LeaveFullScreen();
    s.display.modeSet = false;
    return DD_OK;
  });
}

HRESULT DirectDraw7::CreateSurface(DDSURFACEDESC2& desc, DirectDrawSurface7** surface) {
  *surface = nullptr;
  // The trace argument refers to the caller's pointer, which is still null here; the body fills it
  // before the line is written.
  return call::Run(
      Op::CreateSurface, [&] { return MakeSurface(desc, surface); }, desc, call::Made{*surface});
}

// Without the primary bit the request is for one offscreen surface; with it, for the visible page
// and its back buffer together. The body sits apart from CreateSurface, which adds the trace, so
// failures are still recorded under that operation.
HRESULT DirectDraw7::MakeSurface(const DDSURFACEDESC2& desc, DirectDrawSurface7** surface) {
  constexpr Op op = Op::CreateSurface;
  Session& s = Session::Current();
  if ((desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) == 0) {
    int32_t w = 0, h = 0;
    HRESULT checked = CheckOffscreen(op, desc, w, h);
    if (FAILED(checked)) return checked;
    *surface = Keep(std::make_unique<DirectDrawSurface7>(DirectDrawSurface7::Kind::Offscreen, w, h,
                                                         NextSurfaceId()));
    return DD_OK;
  }
  constexpr uint32_t chainCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  // Compared for equality, not by mask: a width, a height or one more capability makes the request
  // fail, because the pages take their size from the display.
  if (desc.dwFlags != (DDSD_CAPS | DDSD_BACKBUFFERCOUNT) || desc.ddsCaps.dwCaps != chainCaps ||
      desc.dwBackBufferCount != 1)
    return call::Fail(op, DDERR_UNSUPPORTED,
                      "the visible page is only offered as a flip chain with one back buffer");
  // Both are checked because the level can be exclusive with no mode set yet, or after
  // RestoreDisplayMode.
  if ((s.display.cooperativeLevel & DDSCL_EXCLUSIVE) == 0 || !s.display.modeSet)
    return call::Fail(
        op, DDERR_NOEXCLUSIVEMODE,
        "a flip chain needs the exclusive level and the " + DisplayModeText() + " mode");
  if (hasPrimary_)
    return call::Fail(op, DDERR_PRIMARYSURFACEALREADYEXISTS, "the visible page exists already");
  // The front page is numbered first, the back buffer next. The pointer stays valid through the
  // second Keep, although that may move the list.
  auto* primary = Keep(std::make_unique<DirectDrawSurface7>(
      DirectDrawSurface7::Kind::Primary, kDisplayWidth, kDisplayHeight, NextSurfaceId()));
  // This link does not own the back buffer; the list of surfaces owns both pages, so neither has
  // to free the other.
  primary->attached_ = Keep(std::make_unique<DirectDrawSurface7>(
      DirectDrawSurface7::Kind::BackBuffer, kDisplayWidth, kDisplayHeight, NextSurfaceId()));
  hasPrimary_ = true;
  *surface = primary;
  return DD_OK;
}

// The described size decides the surface's size and the picture is scaled to it. The description
// is checked before the file is touched.
HRESULT DirectDraw7::CreateSurfaceFromFile(const std::string& path, DDSURFACEDESC2& desc,
                                           DirectDrawSurface7** surface) {
  constexpr Op op = Op::CreateSurfaceFromFile;
  *surface = nullptr;
  return call::Run(
      op,
      [&] {
        int32_t w = 0, h = 0;
        HRESULT checked = CheckOffscreen(op, desc, w, h);
        if (FAILED(checked)) return checked;
        // Held locally until the picture has loaded: a failed load frees the pixels on return and
        // leaves the caller's pointer null. The decoder writes straight into the surface, so it
        // needs the padded stride, not four times the width.
        auto made = std::make_unique<DirectDrawSurface7>(DirectDrawSurface7::Kind::Offscreen, w, h,
                                                         NextSurfaceId());
        BitmapError error;
        // The converted path is used for the file and for the reason, while the trace shows the
        // path as the caller gave it.
        if (!LoadBitmapFile(NativePath(path), w, h, made->Pixels(), made->Stride(), error))
          return call::Fail(op, error.status, NativePath(path) + ": " + error.reason);
        *surface = Keep(std::move(made));
        return DD_OK;
      },
      call::Quoted{path}, desc, call::Made{*surface});
}
