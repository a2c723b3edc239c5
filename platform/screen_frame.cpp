/*
 * Scales a page of four-byte pixels into a frame of a given size. The constructor settles the
 * geometry once: where the picture lies, which part of it the frame shows, and either a
 * SharpPicture or tables of nearest page pixels. The full Draw zeroes the margins and leaves the
 * rest to the Draw for an area; Covering turns a page area into the frame area which that Draw
 * takes.
 */
#include "platform/screen_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/backend.h"

namespace {

// Along one side, the page pixel whose area holds the centre of picture pixel d.
std::vector<int32_t> NearestPixels(int32_t from, int32_t to, int32_t picture, int32_t page) {
  std::vector<int32_t> pixels;
  pixels.reserve(static_cast<size_t>(std::max(to - from, 0)));
  // Centres are reckoned in half pixels, so integers suffice: a page of 4 and a picture of 6 give
  // 0, 1, 1, 2, 3, 3. The product is 64-bit because large sizes would overflow 32.
  for (int32_t d = from; d < to; ++d)
    pixels.push_back(static_cast<int32_t>((2 * int64_t{d} + 1) * page / (2 * int64_t{picture})));
  return pixels;
}

}  // namespace

ScreenFrame::ScreenFrame(int32_t width, int32_t height, Scale scale)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      place_(PlacePage(width_, height_, scale)) {
  // In the picture's own pixels: a picture 120 wide placed at x = -10 in a frame 100 wide is seen
  // from 10 to 110.
  seen_ = {std::max(0, -place_.x), std::max(0, -place_.y),
           std::min(place_.width, width_ - place_.x), std::min(place_.height, height_ - place_.y)};
  if (seen_.Empty()) return;
  if (Filtered(place_, scale)) {
    sharp_ = std::make_unique<SharpPicture>(place_.width, place_.height, place_.multiple);
  } else {
    columns_ = NearestPixels(seen_.left, seen_.right, place_.width, kDisplayWidth);
    rows_ = NearestPixels(seen_.top, seen_.bottom, place_.height, kDisplayHeight);
  }
}

void ScreenFrame::Draw(const uint8_t* page, int32_t pageStride, uint8_t* out, int32_t outStride) {
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  auto row = [&](int32_t y) { return out + static_cast<ptrdiff_t>(y) * outStride; };
  if (seen_.Empty()) {
    for (int32_t y = 0; y < height_; ++y) std::memset(row(y), 0, rowBytes);
    return;
  }
  const int32_t left = place_.x + seen_.left, right = place_.x + seen_.right;
  const int32_t top = place_.y + seen_.top, bottom = place_.y + seen_.bottom;
  for (int32_t y = 0; y < height_; ++y) {
    if (y < top || y >= bottom) {
      std::memset(row(y), 0, rowBytes);
      continue;
    }
    std::memset(row(y), 0, static_cast<size_t>(left) * 4);
    std::memset(row(y) + static_cast<ptrdiff_t>(right) * 4, 0,
                static_cast<size_t>(width_ - right) * 4);
  }
  Draw(page, pageStride, SharpPicture::Area{left, top, right, bottom}, out, outStride);
}

SharpPicture::Area ScreenFrame::Covering(const SharpPicture::Area& page) const {
  if (seen_.Empty() || page.Empty()) return {0, 0, 0, 0};
  SharpPicture::Area picture{0, 0, 0, 0};
  if (sharp_ != nullptr) {
    picture = sharp_->Covering(page);
  } else {
    // The page pixels of the columns and rows seen only move on.
    auto side = [](const std::vector<int32_t>& pixels, int32_t low, int32_t high, int32_t from) {
      // Both ends are half-open: in 0, 1, 1, 2, 3, 3 a low of 1 and a high of 3 find indexes 1 and
      // 4. Page pixels that scaling down skips give an empty range.
      const auto begin = std::lower_bound(pixels.begin(), pixels.end(), low);
      const auto end = std::lower_bound(begin, pixels.end(), high);
      return std::pair{from + static_cast<int32_t>(begin - pixels.begin()),
                       from + static_cast<int32_t>(end - pixels.begin())};
    };
    const auto [l, r] = side(columns_, page.left, page.right, seen_.left);
    const auto [t, b] = side(rows_, page.top, page.bottom, seen_.top);
    picture = {l, t, r, b};
  }
  // SharpPicture is not told the frame's bounds, so its answer is cut to the seen part here.
  const SharpPicture::Area area{std::max(picture.left, seen_.left) + place_.x,
                                std::max(picture.top, seen_.top) + place_.y,
                                std::min(picture.right, seen_.right) + place_.x,
                                std::min(picture.bottom, seen_.bottom) + place_.y};
  return area.Empty() ? SharpPicture::Area{0, 0, 0, 0} : area;
}

// `area` is in frame pixels and must lie within the seen part of the picture, as Covering's
// results do: nothing is clipped here, and the tables have entries for that part alone. `out` is
// the start of the whole frame, not of the area.
void ScreenFrame::Draw(const uint8_t* page, int32_t pageStride, const SharpPicture::Area& area,
                       uint8_t* out, int32_t outStride) {
  if (area.Empty()) return;
  uint8_t* first =
      out + static_cast<ptrdiff_t>(area.top) * outStride + static_cast<ptrdiff_t>(area.left) * 4;
  // The area in the picture's own pixels.
  const SharpPicture::Area picture{area.left - place_.x, area.top - place_.y, area.right - place_.x,
                                   area.bottom - place_.y};
  if (sharp_ != nullptr) {
    sharp_->Draw(page, pageStride, picture, first, outStride);
    return;
  }
  const auto columns = columns_.begin() + (picture.left - seen_.left);
  const size_t count = static_cast<size_t>(picture.right - picture.left);
  for (int32_t y = picture.top; y < picture.bottom; ++y) {
    uint8_t* o = first + static_cast<ptrdiff_t>(y - picture.top) * outStride;
    const size_t r = static_cast<size_t>(y - seen_.top);
    // Rows that take the same page row are the same.
    if (y > picture.top && rows_[r] == rows_[r - 1]) {
      std::memcpy(o, o - outStride, count * 4);
      continue;
    }
    const uint8_t* src = page + static_cast<ptrdiff_t>(rows_[r]) * pageStride;
    for (size_t c = 0; c < count; ++c) {
      std::memcpy(o, src + static_cast<ptrdiff_t>(columns[static_cast<ptrdiff_t>(c)]) * 4, 4);
      o += 4;
    }
  }
}
