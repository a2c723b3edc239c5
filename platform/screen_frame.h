// The whole screen of a chosen size as the processor makes it from a page: the page placed by
// PlacePage, black around it, the picture by nearest pixels or, where Filtered says so, the
// sharp picture. The recorder's and the page's videos at a viewer's size are made here, so
// that each frame is what a full screen of that size shows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/presentation.h"
#include "platform/sharp_picture.h"

class ScreenFrame {
 public:
  // A screen of `width` x `height` pixels, the page scaled onto it by `scale`; the tables of
  // both sides are made here, once.
  ScreenFrame(int32_t width, int32_t height, Scale scale);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const Placement& Place() const { return place_; }

  // Writes the screen for a page of kDisplayWidth x kDisplayHeight pixels of 4 bytes, rows
  // `pageStride` bytes apart, into `out`, Width() x Height() pixels of 4 bytes, rows
  // `outStride` bytes apart. The bars are black, all four bytes 0.
  void Draw(const uint8_t* page, int32_t pageStride, uint8_t* out, int32_t outStride);
  // The screen's pixels that take any of the page's pixels in `page`: all that change when
  // those do, and no others.
  SharpPicture::Area Covering(const SharpPicture::Area& page) const;
  // The same as Draw for the screen's `area` alone, one that Covering gave: `out` is still the
  // whole screen, of which only that area is written.
  void Draw(const uint8_t* page, int32_t pageStride, const SharpPicture::Area& area, uint8_t* out,
            int32_t outStride);

 private:
  int32_t width_, height_;
  Placement place_;
  // The part of the picture that lies on the screen, in the picture's own pixels.
  SharpPicture::Area seen_;
  std::unique_ptr<SharpPicture> sharp_;  // null: by nearest pixels
  // By nearest pixels, the page pixel of each column and row seen: the one whose area holds
  // the screen pixel's centre.
  std::vector<int32_t> columns_, rows_;
};
