// The only code that moves pixels between surfaces: blits with and without the colour key,
// locks and the byte view of a locked surface, and the page swap of the flip chain.
#include <cstring>
#include <string>
#include <vector>

#include "platform/call.h"
#include "platform/ddraw.h"

namespace {

constexpr int32_t kBytesPerPixel = 4;
constexpr int32_t kRowAlignment = 64;
// Masks off byte 3, which takes no part in colour keys.
constexpr uint32_t kColourBytes = 0x00FFFFFF;

// Marks the rectangle that stands for a whole surface in blits and locks. Other empty rectangles,
// such as (5,5,5,5), get no such meaning and are refused by InBounds.
bool AllZero(const RECT& r) {
  return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

}  // namespace

// The key covers low..high of each of the three colour bytes; byte 3 is not looked at.
bool DirectDrawSurface7::KeyCovers(const uint8_t* pixel) const {
  // Built in the layout of the key: blue lowest, then green, then red. Bytes FF 00 FF give
  // 0x00FF00FF.
  const uint32_t colour = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
  // A key of one colour needs one comparison instead of three ranges; the answer is the same.
  if (key_.dwColorSpaceLowValue == key_.dwColorSpaceHighValue)
    return colour == key_.dwColorSpaceLowValue;
  // Each byte has its own range; the colours are not compared as whole numbers. With a key of
  // 0x000000 to 0x101010, 0x100010 is covered but 0x0000FF is not, although it is the smaller
  // number. A low byte above its high byte covers nothing.
  for (int c = 0; c < 3; ++c) {
    const uint32_t low = (key_.dwColorSpaceLowValue >> (8 * c)) & 0xFF;
    const uint32_t high = (key_.dwColorSpaceHighValue >> (8 * c)) & 0xFF;
    if (pixel[c] < low || pixel[c] > high) return false;
  }
  return true;
}

int32_t DirectDrawSurface7::StrideFor(int32_t width) {
  const int32_t packed = width * kBytesPerPixel;
  // Rounds up to 64 bytes, then adds 64 more, so even a row that is already aligned gets padding.
  // Width 640 is 2560 bytes and gives 2624; width 10 is 40 bytes and gives 128.
  return (packed + kRowAlignment - 1) / kRowAlignment * kRowAlignment + kRowAlignment;
}

DirectDrawSurface7::DirectDrawSurface7(Kind kind, int32_t width, int32_t height, int32_t id)
    : kind_(kind), width_(width), height_(height), stride_(StrideFor(width)), id_(id) {
  // Zero-filled, so a new surface is black until something is drawn or loaded into it.
  storage_.assign(static_cast<size_t>(stride_) * height_, 0);
}

// An all-zero rectangle stands for the whole surface.
RECT DirectDrawSurface7::LockedArea(const RECT& r) const {
  return AllZero(r) ? RECT{0, 0, width_, height_} : r;
}

bool DirectDrawSurface7::InBounds(const RECT& r) const {
  // Right and bottom are exclusive, so they may equal the width and height. The strict comparisons
  // refuse empty and reversed rectangles, which lets callers rely on a positive width and height.
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width_ &&
         r.bottom <= height_;
}

// Sets only the fields named here and leaves the others as the caller had them, so GetSurfaceDesc
// clears the description first. Lock uses it too, then narrows the size.
void DirectDrawSurface7::FillDesc(DDSURFACEDESC2& desc) const {
  desc.dwSize = sizeof(DDSURFACEDESC2);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc.dwWidth = static_cast<uint32_t>(width_);
  desc.dwHeight = static_cast<uint32_t>(height_);
  desc.lPitch = stride_;
  // These masks state the byte order that KeyCovers and the bitmap decoder work with: blue in byte
  // 0, green in 1, red in 2.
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
  constexpr Op op = Op::GetAttachedSurface;
  *surface = nullptr;
  return call::Run(
      op,
      [&] {
        // The capabilities must be exactly the back buffer's. Only a primary surface has an
        // attached one, so the same request on a back buffer or an offscreen surface finds
        // nothing.
        if (caps.dwCaps != DDSCAPS_BACKBUFFER || caps.dwCaps2 != 0 || caps.dwCaps3 != 0 ||
            caps.dwCaps4 != 0 || attached_ == nullptr)
          return call::Fail(op, DDERR_NOTFOUND, "no attached surface has those capabilities");
        *surface = attached_;
        return DD_OK;
      },
      this, caps, call::Made{*surface});
}

HRESULT DirectDrawSurface7::GetSurfaceDesc(DDSURFACEDESC2& desc) {
  return call::Run(
      Op::GetSurfaceDesc,
      [&] {
        desc = DDSURFACEDESC2{};
        FillDesc(desc);
        return DD_OK;
      },
      this);
}

HRESULT DirectDrawSurface7::SetColorKey(uint32_t flags, const DDCOLORKEY& key) {
  constexpr Op op = Op::SetColorKey;
  return call::Run(
      op,
      [&] {
        if (flags != DDCKEY_SRCBLT)
          return call::Fail(op, DDERR_UNSUPPORTED, "only a source colour key is offered");
        // KeyCovers compares against colours whose top byte is zero; with that byte kept, a
        // one-colour key such as 0xFFFF00FF would match no pixel.
        key_ = DDCOLORKEY{key.dwColorSpaceLowValue & kColourBytes,
                          key.dwColorSpaceHighValue & kColourBytes};
        hasKey_ = true;
        return DD_OK;
      },
      this, call::Hex{flags}, key);
}

HRESULT DirectDrawSurface7::BltFast(int32_t dx, int32_t dy, DirectDrawSurface7* source,
                                    const RECT& sourceRect, uint32_t flags) {
  return call::Run(
      Op::BltFast, [&] { return Copy(dx, dy, source, sourceRect, flags); }, this, dx, dy, source,
      sourceRect, call::Hex{flags});
}

// The body of BltFast. Every check comes before the first write, so a refused blit leaves the
// destination untouched.
HRESULT DirectDrawSurface7::Copy(int32_t dx, int32_t dy, DirectDrawSurface7* source,
                                 const RECT& sourceRect, uint32_t flags) {
  constexpr Op op = Op::BltFast;
  // Has to come first, as the checks below read the source's lock, key and size.
  if (source == nullptr) return call::Fail(op, DDERR_INVALIDPARAMS, "no source surface");
  if ((flags & ~(DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY)) != 0)
    return call::Fail(op, DDERR_UNSUPPORTED, "blit flags " + call::HexText(flags) + " not offered");
  if (locked_ || source->locked_)
    return call::Fail(op, DDERR_SURFACEBUSY, "a surface of the blit is locked");
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0;
  // The key is the source's, not the destination's: SetColorKey must have been called on the
  // surface being copied from.
  if (keyed && !source->hasKey_)
    return call::Fail(op, DDERR_NOCOLORKEY, "the source surface has no colour key");
  RECT from = AllZero(sourceRect) ? RECT{0, 0, source->width_, source->height_} : sourceRect;
  if (!source->InBounds(from))
    return call::Fail(
        op, DDERR_INVALIDRECT,
        "source rectangle " + call::RectText(sourceRect) + " lies outside the source");
  const int32_t w = from.right - from.left, h = from.bottom - from.top;
  // Nothing is clipped: a copy that sticks out by one pixel is refused whole. The source rectangle
  // has passed its own check by now, so the width and height are positive.
  if (!InBounds(RECT{dx, dy, dx + w, dy + h}))
    return call::Fail(op, DDERR_INVALIDRECT,
                      "the copy at (" + std::to_string(dx) + "," + std::to_string(dy) +
                          ") does not fit in the destination");
  // A copy within one surface may overlap itself; take the source rows first.
  std::vector<uint8_t> copy;
  const uint8_t* src = source->Pixels() + from.top * source->stride_ + from.left * kBytesPerPixel;
  int32_t srcStride = source->stride_;
  if (source == this) {
    // The rows are packed here without padding, so the source stride changes with the pointer
    // below. Without this copy, moving a picture down by one row would read rows it had already
    // overwritten.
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
    // With no key a row goes over in one piece, byte 3 included, and the destination's padding is
    // left alone.
    if (!keyed) {
      std::memcpy(d, s, static_cast<size_t>(w) * kBytesPerPixel);
      continue;
    }
    // Both pointers step past a covered pixel as well, which keeps the columns in line and leaves
    // what the destination already had there.
    for (int32_t x = 0; x < w; ++x, s += kBytesPerPixel, d += kBytesPerPixel)
      if (!source->KeyCovers(s)) std::memcpy(d, s, kBytesPerPixel);
  }
  return DD_OK;
}

// Hands out the address of the pixels and marks the surface busy: until Unlock, blits from or to
// it, flips of its chain and further locks are refused.
HRESULT DirectDrawSurface7::Lock(const RECT& rect, DDSURFACEDESC2& desc, uint32_t flags,
                                 int32_t event) {
  constexpr Op op = Op::Lock;
  return call::Run(
      op,
      [&] {
        if (locked_) return call::Fail(op, DDERR_SURFACEBUSY, "the surface is locked already");
        if ((flags & ~DDLOCK_WAIT) != 0)
          return call::Fail(op, DDERR_UNSUPPORTED,
                            "lock flags " + call::HexText(flags) + " not offered");
        if (event != 0) return call::Fail(op, DDERR_INVALIDPARAMS, "lock events are not offered");
        if (!AllZero(rect) && !InBounds(rect))
          return call::Fail(op, DDERR_INVALIDRECT,
                            "lock rectangle " + call::RectText(rect) + " lies outside the surface");
        const RECT area = LockedArea(rect);
        // Comes before the lines below because it writes the full size, which they replace with
        // the locked area's. The pitch stays that of the whole surface, so the caller steps rows
        // by it whatever the width locked.
        FillDesc(desc);
        desc.dwFlags |= DDSD_LPSURFACE;
        desc.dwWidth = static_cast<uint32_t>(area.right - area.left);
        desc.dwHeight = static_cast<uint32_t>(area.bottom - area.top);
        // The first pixel of the area, not of the surface. On a 640 wide surface, left 10 and top
        // 2 give 2 x 2624 + 40 = 5288 bytes in.
        desc.lpSurface = Pixels() + area.top * stride_ + area.left * kBytesPerPixel;
        locked_ = true;
        // Kept as the caller gave it, not as the area it stands for, because Unlock compares it
        // with what it is given.
        lockRect_ = rect;
        return DD_OK;
      },
      this, rect, call::Hex{flags}, event);
}

HRESULT DirectDrawSurface7::GetLockedArray(ByteArray& array) {
  constexpr Op op = Op::GetLockedArray;
  return call::Run(
      op,
      [&] {
        if (!locked_) return call::Fail(op, DDERR_NOTLOCKED, "the surface is not locked");
        // Worked out again from the stored rectangle, so the view starts at the address Lock
        // returned. Its rows are a full stride apart and number as many as were locked.
        const RECT area = LockedArea(lockRect_);
        array.View(Pixels() + area.top * stride_ + area.left * kBytesPerPixel, stride_,
                   area.bottom - area.top);
        return DD_OK;
      },
      this);
}

HRESULT DirectDrawSurface7::Unlock(const RECT& rect) {
  constexpr Op op = Op::Unlock;
  return call::Run(
      op,
      [&] {
        if (!locked_) return call::Fail(op, DDERR_NOTLOCKED, "the surface is not locked");
        // The same four numbers must come back. A surface locked with the all-zero rectangle is
        // not unlocked by (0,0,640,480), even where both mean the whole of it.
        if (std::memcmp(&rect, &lockRect_, sizeof(RECT)) != 0)
          return call::Fail(op, DDERR_INVALIDRECT,
                            "unlock rectangle " + call::RectText(rect) + " is not the locked one");
        locked_ = false;
        return DD_OK;
      },
      this, rect);
}

// Shows the back buffer, then exchanges the two pages' storage. The surface objects, their numbers
// and the link between them stay put, so the caller goes on drawing through the same back buffer
// pointer.
HRESULT DirectDrawSurface7::Flip(DirectDrawSurface7* target, uint32_t flags) {
  constexpr Op op = Op::Flip;
  return call::Run(
      op,
      [&] {
        if (kind_ != Kind::Primary || attached_ == nullptr)
          return call::Fail(op, DDERR_NOTFLIPPABLE, "only the visible page of a flip chain flips");
        // A null target means the back buffer, the only other page there is.
        if (target != nullptr && target != attached_)
          return call::Fail(op, DDERR_INVALIDPARAMS, "the target is not in this flip chain");
        if ((flags & ~DDFLIP_WAIT) != 0)
          return call::Fail(op, DDERR_UNSUPPORTED,
                            "flip flags " + call::HexText(flags) + " not offered");
        // The storage moves between the pages, so an address given out by Lock would end up
        // belonging to the other page.
        if (locked_ || attached_->locked_)
          return call::Fail(op, DDERR_SURFACEBUSY, "a page of the flip chain is locked");
        Session& session = Session::Current();
        // The mode can be left after the chain was made, by RestoreDisplayMode or a return to the
        // normal level, and the chain outlives that.
        if (!session.display.modeSet)
          return call::Fail(op, DDERR_NOEXCLUSIVEMODE,
                            "the display has left the " + DisplayModeText() + " mode");
        std::string error;
        // Presented before the swap, so on failure both pages keep their contents and the same
        // frame can be flipped again. The swap exchanges buffers without copying pixels, and fits
        // because both pages have the same size and stride.
        if (!session.backend.Present(PageView{attached_->Pixels(), attached_->stride_}, error))
          return call::Fail(op, DDERR_SURFACELOST, "the display went away: " + error);
        // The pages trade places: what was shown becomes the page to draw into.
        std::swap(storage_, attached_->storage_);
        return DD_OK;
      },
      this, target, call::Hex{flags});
}
