// The only code that moves pixels between surfaces: blits with and without the colour key,
// locks and the byte view of a locked surface, and the page swap of the flip chain.
#include <cstring>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/session.h"

namespace {

constexpr int32_t kBytesPerPixel = 4;
constexpr int32_t kRowAlignment = 64;
constexpr uint32_t kColourBytes = 0x00FFFFFF;

std::string RectText(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

std::string Name(const DirectDrawSurface7* s) {
  return s == nullptr ? std::string("none") : "surface#" + std::to_string(s->Id());
}

bool AllZero(const RECT& r) {
  return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}


}  // namespace

// The key covers low..high of each of the three colour bytes; byte 3 is not looked at.
bool DirectDrawSurface7::KeyCovers(const uint8_t* pixel) const {
  const uint32_t colour = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
  if (key_.dwColorSpaceLowValue == key_.dwColorSpaceHighValue)
    return colour == key_.dwColorSpaceLowValue;
  for (int c = 0; c < 3; ++c) {
    const uint32_t low = (key_.dwColorSpaceLowValue >> (8 * c)) & 0xFF;
    const uint32_t high = (key_.dwColorSpaceHighValue >> (8 * c)) & 0xFF;
    if (pixel[c] < low || pixel[c] > high) return false;
  }
  return true;
}

int32_t DirectDrawSurface7::StrideFor(int32_t width) {
  const int32_t packed = width * kBytesPerPixel;
  return (packed + kRowAlignment - 1) / kRowAlignment * kRowAlignment + kRowAlignment;
}

DirectDrawSurface7::DirectDrawSurface7(Kind kind, int32_t width, int32_t height, int32_t id)
    : kind_(kind), width_(width), height_(height), stride_(StrideFor(width)), id_(id) {
  storage_.assign(static_cast<size_t>(stride_) * height_, 0);
}

bool DirectDrawSurface7::InBounds(const RECT& r) const {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width_ &&
         r.bottom <= height_;
}

void DirectDrawSurface7::FillDesc(DDSURFACEDESC2& desc) const {
  desc.dwSize = sizeof(DDSURFACEDESC2);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc.dwWidth = static_cast<uint32_t>(width_);
  desc.dwHeight = static_cast<uint32_t>(height_);
  desc.lPitch = stride_;
  desc.ddpfPixelFormat = DDPIXELFORMAT{DDPF_RGB, 32, 0x00FF0000, 0x0000FF00, 0x000000FF};
  switch (kind_) {
    case Kind::Primary:
      desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
      desc.dwBackBufferCount = 1;
      desc.ddsCaps.dwCaps =
          DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_FRONTBUFFER;
      break;
    case Kind::BackBuffer:
      desc.ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
      break;
    case Kind::Offscreen:
      desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
      break;
  }
}

HRESULT DirectDrawSurface7::GetAttachedSurface(const DDSCAPS2& caps, DirectDrawSurface7** surface) {
  constexpr std::string_view op = "GetAttachedSurface";
  *surface = nullptr;
  const auto details = [&] {
    return Name(this) + " {" + call::Hex(caps.dwCaps) + " " + call::Hex(caps.dwCaps2) + " " +
           call::Hex(caps.dwCaps3) + " " + call::Hex(caps.dwCaps4) + "}" +
           (*surface != nullptr ? " " + Name(*surface) : std::string());
  };
  return call::Run(op, details, [&] {
    if (caps.dwCaps != DDSCAPS_BACKBUFFER || caps.dwCaps2 != 0 || caps.dwCaps3 != 0 ||
        caps.dwCaps4 != 0 || attached_ == nullptr)
      return call::Fail(op, DDERR_NOTFOUND, "no attached surface has those capabilities");
    *surface = attached_;
    return DD_OK;
  });
}

HRESULT DirectDrawSurface7::GetSurfaceDesc(DDSURFACEDESC2& desc) {
  return call::Run(
      "GetSurfaceDesc", [&] { return Name(this); },
      [&] {
        desc = DDSURFACEDESC2{};
        FillDesc(desc);
        return DD_OK;
      });
}

HRESULT DirectDrawSurface7::SetColorKey(uint32_t flags, const DDCOLORKEY& key) {
  constexpr std::string_view op = "SetColorKey";
  const auto details = [&] {
    return Name(this) + " " + call::Hex(flags) + " {" + call::Hex(key.dwColorSpaceLowValue) + " " +
           call::Hex(key.dwColorSpaceHighValue) + "}";
  };
  return call::Run(op, details, [&] {
    if (flags != DDCKEY_SRCBLT)
      return call::Fail(op, DDERR_UNSUPPORTED, "only a source colour key is offered");
    key_ = DDCOLORKEY{key.dwColorSpaceLowValue & kColourBytes,
                      key.dwColorSpaceHighValue & kColourBytes};
    hasKey_ = true;
    return DD_OK;
  });
}

HRESULT DirectDrawSurface7::BltFast(int32_t dx, int32_t dy, DirectDrawSurface7* source,
                                    const RECT& sourceRect, uint32_t flags) {
  constexpr std::string_view op = "BltFast";
  const auto details = [&] {
    return Name(this) + " " + std::to_string(dx) + " " + std::to_string(dy) + " " + Name(source) +
           " " + RectText(sourceRect) + " " + call::Hex(flags);
  };
  return call::Run(op, details, [&] {
    if (source == nullptr) return call::Fail(op, DDERR_INVALIDPARAMS, "no source surface");
    if ((flags & ~(DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY)) != 0)
      return call::Fail(op, DDERR_UNSUPPORTED, "blit flags " + call::Hex(flags) + " not offered");
    if (locked_ || source->locked_)
      return call::Fail(op, DDERR_SURFACEBUSY, "a surface of the blit is locked");
    const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0;
    if (keyed && !source->hasKey_)
      return call::Fail(op, DDERR_NOCOLORKEY, "the source surface has no colour key");
    RECT from = AllZero(sourceRect) ? RECT{0, 0, source->width_, source->height_} : sourceRect;
    if (!source->InBounds(from))
      return call::Fail(op, DDERR_INVALIDRECT,
                        "source rectangle " + RectText(sourceRect) + " lies outside the source");
    const int32_t w = from.right - from.left, h = from.bottom - from.top;
    if (!InBounds(RECT{dx, dy, dx + w, dy + h}))
      return call::Fail(op, DDERR_INVALIDRECT,
                        "the copy at (" + std::to_string(dx) + "," + std::to_string(dy) +
                            ") does not fit in the destination");
    // A copy within one surface may overlap itself; take the source rows first.
    std::vector<uint8_t> copy;
    const uint8_t* src = source->Pixels() + from.top * source->stride_ + from.left * kBytesPerPixel;
    int32_t srcStride = source->stride_;
    if (source == this) {
      copy.resize(static_cast<size_t>(w) * kBytesPerPixel * h);
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(&copy[static_cast<size_t>(y) * w * kBytesPerPixel], src + y * srcStride,
                    static_cast<size_t>(w) * kBytesPerPixel);
      src = copy.data();
      srcStride = w * kBytesPerPixel;
    }
    uint8_t* dst = Pixels() + dy * stride_ + dx * kBytesPerPixel;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = src + y * srcStride;
      uint8_t* d = dst + y * stride_;
      if (!keyed) {
        std::memcpy(d, s, static_cast<size_t>(w) * kBytesPerPixel);
        continue;
      }
      for (int32_t x = 0; x < w; ++x, s += kBytesPerPixel, d += kBytesPerPixel)
        if (!source->KeyCovers(s)) std::memcpy(d, s, kBytesPerPixel);
    }
    return DD_OK;
  });
}

HRESULT DirectDrawSurface7::Lock(const RECT& rect, DDSURFACEDESC2& desc, uint32_t flags,
                                 int32_t event) {
  constexpr std::string_view op = "Lock";
  const auto details = [&] {
    return Name(this) + " " + RectText(rect) + " " + call::Hex(flags) + " " + std::to_string(event);
  };
  return call::Run(op, details, [&] {
    if (locked_) return call::Fail(op, DDERR_SURFACEBUSY, "the surface is locked already");
    if ((flags & ~DDLOCK_WAIT) != 0)
      return call::Fail(op, DDERR_UNSUPPORTED, "lock flags " + call::Hex(flags) + " not offered");
    if (event != 0) return call::Fail(op, DDERR_INVALIDPARAMS, "lock events are not offered");
    if (!AllZero(rect) && !InBounds(rect))
      return call::Fail(op, DDERR_INVALIDRECT,
                        "lock rectangle " + RectText(rect) + " lies outside the surface");
    const RECT area = AllZero(rect) ? RECT{0, 0, width_, height_} : rect;
    FillDesc(desc);
    desc.dwFlags |= DDSD_LPSURFACE;
    desc.dwWidth = static_cast<uint32_t>(area.right - area.left);
    desc.dwHeight = static_cast<uint32_t>(area.bottom - area.top);
    desc.lpSurface = Pixels() + area.top * stride_ + area.left * kBytesPerPixel;
    locked_ = true;
    lockRect_ = rect;
    return DD_OK;
  });
}

HRESULT DirectDrawSurface7::GetLockedArray(ByteArray& array) {
  constexpr std::string_view op = "GetLockedArray";
  return call::Run(
      op, [&] { return Name(this); },
      [&] {
        if (!locked_) return call::Fail(op, DDERR_NOTLOCKED, "the surface is not locked");
        const RECT area = AllZero(lockRect_) ? RECT{0, 0, width_, height_} : lockRect_;
        array.View(Pixels() + area.top * stride_ + area.left * kBytesPerPixel, stride_,
                   area.bottom - area.top);
        return DD_OK;
      });
}

HRESULT DirectDrawSurface7::Unlock(const RECT& rect) {
  constexpr std::string_view op = "Unlock";
  return call::Run(
      op, [&] { return Name(this) + " " + RectText(rect); },
      [&] {
        if (!locked_) return call::Fail(op, DDERR_NOTLOCKED, "the surface is not locked");
        if (std::memcmp(&rect, &lockRect_, sizeof(RECT)) != 0)
          return call::Fail(op, DDERR_INVALIDRECT,
                            "unlock rectangle " + RectText(rect) + " is not the locked one");
        locked_ = false;
        return DD_OK;
      });
}

HRESULT DirectDrawSurface7::Flip(DirectDrawSurface7* target, uint32_t flags) {
  constexpr std::string_view op = "Flip";
  const auto details = [&] { return Name(this) + " " + Name(target) + " " + call::Hex(flags); };
  return call::Run(op, details, [&] {
    if (kind_ != Kind::Primary || attached_ == nullptr)
      return call::Fail(op, DDERR_NOTFLIPPABLE, "only the visible page of a flip chain flips");
    if (target != nullptr && target != attached_)
      return call::Fail(op, DDERR_INVALIDPARAMS, "the target is not in this flip chain");
    if ((flags & ~DDFLIP_WAIT) != 0)
      return call::Fail(op, DDERR_UNSUPPORTED, "flip flags " + call::Hex(flags) + " not offered");
    if (locked_ || attached_->locked_)
      return call::Fail(op, DDERR_SURFACEBUSY, "a page of the flip chain is locked");
    Session& session = Session::Current();
    if (!session.display.modeSet)
      return call::Fail(op, DDERR_NOEXCLUSIVEMODE, "the display has left the 640x480x32 mode");
    session.backend.Present(PageView{attached_->Pixels(), attached_->stride_});
    // The pages trade places: what was shown becomes the page to draw into.
    std::swap(storage_, attached_->storage_);
    return DD_OK;
  });
}
