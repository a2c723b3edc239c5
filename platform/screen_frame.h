// The screen's room: the whole screen of a chosen size as the processor makes it from a page,
// and what of it a new page changes. The page is placed by PlacePage, black around it, the
// picture by nearest pixels (the page pixel under each screen pixel's centre) or, where Filtered
// says so, the sharp picture. Every path that draws a screen on the processor draws it here: the
// Windows backend, SDL's sharp picture on a renderer that draws on the processor, the recorder's
// and the page's videos at a viewer's size; so that each is what a full screen of that size
// shows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/presentation.h"
#include "platform/sharp_picture.h"

class ScreenFrame {
 public:
  using Area = SharpPicture::Area;

  // A screen of `width` x `height` pixels, the page scaled onto it by `scale`; the tables of
  // both sides are made here, once.
  ScreenFrame(int32_t width, int32_t height, Scale scale);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  Area Whole() const { return {0, 0, width_, height_}; }
  const Placement& Place() const { return place_; }
  // The picture's rectangle as far as it lies on the screen; all else is black bars, which a
  // renderer that clears to black may leave to itself.
  const Area& Shown() const { return shown_; }

  // Keeps `page` as the one the screen shows, and gives the screen's pixels that differ from
  // the screen of the page kept before: all that change, and no others; the whole screen for
  // the first page, and the first after Forget.
  Area Keep(PageView page);
  // The next page kept is drawn whole: whoever holds the screen's pixels lost them.
  void Forget() { kept_.clear(); }

  // Writes the screen's `area` for `page` (kDisplayWidth x kDisplayHeight pixels of 4 bytes),
  // its first pixel at `out`, rows `outStride` bytes apart. The bars are black, all four bytes 0.
  void Draw(PageView page, const Area& area, uint8_t* out, int32_t outStride);

  // The screen's pixels that take any of the page's pixels in `page`: all that change when
  // those do, and no others.
  Area Covering(const Area& page) const;

 private:
  // The page's pixels that differ from those kept, all of them when none are; `page` kept.
  Area KeepPage(PageView page);
  // The picture's part of `area`, in screen pixels, its first pixel at `out`.
  void DrawPicture(PageView page, const Area& area, uint8_t* out, int32_t outStride);

  int32_t width_, height_;
  Placement place_;
  // The part of the picture that lies on the screen, in the picture's own pixels and in the
  // screen's.
  Area seen_, shown_;
  std::unique_ptr<SharpPicture> sharp_;  // null: by nearest pixels
  // By nearest pixels, the page pixel of each column and row seen: the one whose area holds
  // the screen pixel's centre.
  std::vector<int32_t> columns_, rows_;
  std::vector<uint8_t> kept_;  // the page the screen shows, packed; empty: none yet
};
