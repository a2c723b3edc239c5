/*
 * Turns a page into the pixels of a screen of fixed size and works out which of them a new page
 * changes. The constructor settles the placement and prepares either the sharp picture or two
 * lookup tables, and all later calls rest on that choice. Keep compares a page with the packed
 * copy in kept_ and passes the differing rectangle through Covering, from page pixels to screen
 * pixels. Draw paints such a rectangle from the page it is handed, not from kept_, so a caller
 * should give both the same page.
 */
#include "platform/screen_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Along one side, the page pixel whose area holds the centre of picture pixel d.
std::vector<int32_t> NearestPixels(int32_t from, int32_t to, int32_t picture, int32_t page) {
  std::vector<int32_t> pixels;
  pixels.reserve(static_cast<size_t>(std::max(to - from, 0)));
  // The centre of pixel d is (2d + 1) / 2, doubled here to stay in whole numbers, and the division
  // rounds down. With a page of 4 and a picture of 6 the results are 0, 1, 1, 2, 3, 3. They never
  // decrease, which the binary search in Covering needs.
  for (int32_t d = from; d < to; ++d)
    pixels.push_back(static_cast<int32_t>((2 * int64_t{d} + 1) * page / (2 * int64_t{picture})));
  return pixels;
}

}  // namespace

ScreenFrame::ScreenFrame(int32_t width, int32_t height, Scale scale)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      place_(PlacePage(width_, height_, scale)) {
  // A negative place_ means that the picture starts off the screen. A picture 160 wide at x = -30
  // on a screen 100 wide is seen from 30 to 130, and shown_ then runs from 0 to 100.
  seen_ = {std::max(0, -place_.x), std::max(0, -place_.y),
           std::min(place_.width, width_ - place_.x), std::min(place_.height, height_ - place_.y)};
  // With nothing in view neither sharp_ nor the tables are made, so Covering and Draw test for
  // this before they reach them.
  if (seen_.Empty()) {
    seen_ = shown_ = {0, 0, 0, 0};
    return;
  }
  shown_ = {place_.x + seen_.left, place_.y + seen_.top, place_.x + seen_.right,
            place_.y + seen_.bottom};
  if (Filtered(place_, scale)) {
    sharp_ = std::make_unique<SharpPicture>(place_.width, place_.height, place_.multiple);
  } else {
    // Entry 0 belongs to seen_.left, not to the picture's first pixel; each lookup subtracts that
    // offset.
    columns_ = NearestPixels(seen_.left, seen_.right, place_.width, kDisplayWidth);
    rows_ = NearestPixels(seen_.top, seen_.bottom, place_.height, kDisplayHeight);
  }
}

ScreenFrame::Area ScreenFrame::Keep(PageView page) {
  // Read before KeepPage fills kept_. The first page must report the whole screen, since Covering
  // leaves out the bars.
  const bool first = kept_.empty();
  const Area changed = KeepPage(page);
  return first ? Whole() : Covering(changed);
}

ScreenFrame::Area ScreenFrame::KeepPage(PageView page) {
  const size_t rowBytes = size_t{kDisplayWidth} * 4;
  auto row = [&](int32_t y) { return page.pixels + ptrdiff_t{y} * page.stride; };
  if (kept_.empty()) {
    kept_.resize(rowBytes * kDisplayHeight);
    for (int32_t y = 0; y < kDisplayHeight; ++y)
      std::memcpy(&kept_[y * rowBytes], row(y), rowBytes);
    return {0, 0, kDisplayWidth, kDisplayHeight};
  }
  // Starts inside out so that the first differing row sets every side; if no row differs it stays
  // empty.
  Area changed{kDisplayWidth, kDisplayHeight, 0, 0};
  for (int32_t y = 0; y < kDisplayHeight; ++y) {
    uint8_t* was = &kept_[y * rowBytes];
    const uint8_t* is = row(y);
    if (std::memcmp(was, is, rowBytes) == 0) continue;
    changed.top = std::min(changed.top, y);
    changed.bottom = y + 1;
    // Neither scan needs a bound, because the row is known to differ somewhere. A change in pixel
    // 5 alone gives left 5 and right 6.
    int32_t left = 0, right = kDisplayWidth;
    while (std::memcmp(was + left * 4, is + left * 4, 4) == 0) ++left;
    while (std::memcmp(was + (right - 1) * 4, is + (right - 1) * 4, 4) == 0) --right;
    changed.left = std::min(changed.left, left);
    changed.right = std::max(changed.right, right);
    std::memcpy(was, is, rowBytes);
  }
  return changed;
}

ScreenFrame::Area ScreenFrame::Covering(const Area& page) const {
  if (seen_.Empty() || page.Empty()) return {0, 0, 0, 0};
  Area picture{0, 0, 0, 0};
  if (sharp_ != nullptr) {
    picture = sharp_->Covering(page);
  } else {
    // The page pixels of the columns and rows seen only move on.
    auto side = [](const std::vector<int32_t>& pixels, int32_t low, int32_t high, int32_t from) {
      // For the table 0, 1, 1, 2, 3, 3, page pixels from 1 up to 2 give entries 1 up to 3. A page
      // pixel that a shrunken picture skips gives an empty range.
      const auto begin = std::lower_bound(pixels.begin(), pixels.end(), low);
      const auto end = std::lower_bound(begin, pixels.end(), high);
      return std::pair{from + static_cast<int32_t>(begin - pixels.begin()),
                       from + static_cast<int32_t>(end - pixels.begin())};
    };
    const auto [l, r] = side(columns_, page.left, page.right, seen_.left);
    const auto [t, b] = side(rows_, page.top, page.bottom, seen_.top);
    picture = {l, t, r, b};
  }
  // The sharp picture answers for its full size, so what lies off the screen is cut here.
  const Area area{std::max(picture.left, seen_.left) + place_.x,
                  std::max(picture.top, seen_.top) + place_.y,
                  std::min(picture.right, seen_.right) + place_.x,
                  std::min(picture.bottom, seen_.bottom) + place_.y};
  return area.Empty() ? Area{0, 0, 0, 0} : area;
}

void ScreenFrame::Draw(PageView page, const Area& area, uint8_t* out, int32_t outStride) {
  if (area.Empty()) return;
  auto at = [&](int32_t x, int32_t y) {
    return out + static_cast<ptrdiff_t>(y - area.top) * outStride +
           static_cast<ptrdiff_t>(x - area.left) * 4;
  };
  auto black = [&](int32_t y, int32_t from, int32_t to) {
    if (from < to) std::memset(at(from, y), 0, static_cast<size_t>(to - from) * 4);
  };
  // Everything but the picture shown is a bar.
  for (int32_t y = area.top; y < area.bottom; ++y) {
    if (y < shown_.top || y >= shown_.bottom || shown_.Empty()) {
      black(y, area.left, area.right);
      continue;
    }
    // Either span may come out reversed when the area misses that bar, and black then writes
    // nothing.
    black(y, area.left, std::min(area.right, shown_.left));
    black(y, std::max(area.left, shown_.right), area.right);
  }
  const Area picture = area.Within(shown_);
  if (!picture.Empty()) DrawPicture(page, picture, at(picture.left, picture.top), outStride);
}

// The area must lie within shown_, as Draw ensures, or the table lookups would run past their
// ends.
void ScreenFrame::DrawPicture(PageView page, const Area& area, uint8_t* out, int32_t outStride) {
  // The area in the picture's own pixels.
  const Area picture{area.left - place_.x, area.top - place_.y, area.right - place_.x,
                     area.bottom - place_.y};
  if (sharp_ != nullptr) {
    sharp_->Draw(page.pixels, page.stride, picture, out, outStride);
    return;
  }
  const auto columns = columns_.begin() + (picture.left - seen_.left);
  const size_t count = static_cast<size_t>(picture.right - picture.left);
  for (int32_t y = picture.top; y < picture.bottom; ++y) {
    uint8_t* o = out + static_cast<ptrdiff_t>(y - picture.top) * outStride;
    const size_t r = static_cast<size_t>(y - seen_.top);
    // Rows that take the same page row are the same.
    if (y > picture.top && rows_[r] == rows_[r - 1]) {
      std::memcpy(o, o - outStride, count * 4);
      continue;
    }
    const uint8_t* src = page.pixels + static_cast<ptrdiff_t>(rows_[r]) * page.stride;
    for (size_t c = 0; c < count; ++c) {
      std::memcpy(o, src + static_cast<ptrdiff_t>(columns[static_cast<ptrdiff_t>(c)]) * 4, 4);
      o += 4;
    }
  }
}
