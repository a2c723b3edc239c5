#include "platform/sharp_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <utility>

#include "platform/backend.h"

namespace {

// Rounds towards minus infinity, for the samples left of a page's first pixel centre.
int64_t FloorDiv(int64_t n, int64_t d) {
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

}  // namespace

SharpPicture::Rounding::Rounding(uint64_t d) : divisor(d), reciprocal(0) {
  // Exact while every 2n + d, at most 511 d, times 2 d stays below 2^kShift: the error of the
  // rounded-up reciprocal then never reaches the next multiple of 2 d.
  if (d < (uint64_t{1} << 19)) reciprocal = ((uint64_t{1} << kShift) + 2 * d - 1) / (2 * d);
}

std::vector<SharpPicture::Tap> SharpPicture::Taps(int32_t picture, int32_t page, int32_t multiple,
                                                  uint32_t& denominator) {
  // The sample of picture pixel d lies at ((2d + 1) big - picture) / (2 picture) in the
  // enlarged page's pixels, counted from its first pixel's centre; all three terms share the
  // factor gcd(big, picture), which comes out.
  const int64_t big = int64_t{page} * multiple;
  const int64_t common = std::gcd(big, int64_t{picture});
  const int64_t den = 2 * picture / common;
  denominator = static_cast<uint32_t>(den);
  std::vector<Tap> taps(static_cast<size_t>(picture));
  for (int32_t d = 0; d < picture; ++d) {
    const int64_t num = ((2 * int64_t{d} + 1) * big - picture) / common;
    const int64_t i = FloorDiv(num, den);
    const int64_t weight = num - i * den;
    const auto first = static_cast<int32_t>(std::clamp<int64_t>(i, 0, big - 1) / multiple);
    const auto second = static_cast<int32_t>(std::clamp<int64_t>(i + 1, 0, big - 1) / multiple);
    taps[static_cast<size_t>(d)] = {first, second != first ? static_cast<uint32_t>(weight) : 0};
  }
  return taps;
}

SharpPicture::SharpPicture(int32_t width, int32_t height, int32_t multiple)
    : width_(width), height_(height), multiple_(multiple) {
  columns_ = Taps(width, kDisplayWidth, multiple, across_);
  rows_ = Taps(height, kDisplayHeight, multiple, down_);
  byAcross_ = Rounding(across_);
  byBoth_ = Rounding(uint64_t{across_} * down_);
  upper_.resize(static_cast<size_t>(width) * 4);
  lower_.resize(static_cast<size_t>(width) * 4);
}

SharpPicture::Area SharpPicture::Covering(const Area& page) const {
  if (page.Empty()) return Area{0, 0, 0, 0};
  // Along a side the taps only move on, so the pixels that take any of [low, high) lie
  // together: from the first whose last tap reaches `low` to the first whose first passes it.
  auto side = [](const std::vector<Tap>& taps, int32_t low, int32_t high) {
    const auto begin = std::partition_point(taps.begin(), taps.end(), [&](const Tap& t) {
      return t.first + (t.second != 0 ? 1 : 0) < low;
    });
    const auto end =
        std::partition_point(begin, taps.end(), [&](const Tap& t) { return t.first < high; });
    return std::pair{static_cast<int32_t>(begin - taps.begin()),
                     static_cast<int32_t>(end - taps.begin())};
  };
  const auto [left, right] = side(columns_, page.left, page.right);
  const auto [top, bottom] = side(rows_, page.top, page.bottom);
  return left < right && top < bottom ? Area{left, top, right, bottom} : Area{0, 0, 0, 0};
}

void SharpPicture::Across(const uint8_t* page, int32_t pageStride, int32_t row, int32_t left,
                          int32_t right, std::vector<uint32_t>& into) {
  const uint8_t* src = page + static_cast<ptrdiff_t>(row) * pageStride;
  uint32_t* out = into.data();
  for (int32_t x = left; x < right; ++x) {
    const Tap c = columns_[static_cast<size_t>(x)];
    const uint8_t* p = src + static_cast<ptrdiff_t>(c.first) * 4;
    if (c.second == 0) {
      for (int k = 0; k < 4; ++k) out[k] = across_ * p[k];
    } else {
      const uint32_t a = across_ - c.second, b = c.second;
      for (int k = 0; k < 4; ++k) out[k] = a * p[k] + b * p[4 + k];
    }
    out += 4;
  }
}

void SharpPicture::Draw(const uint8_t* page, int32_t pageStride, const Area& area, uint8_t* out,
                        int32_t outStride) {
  // The rows filtered across belong to the page given before; this one may differ.
  upperRow_ = lowerRow_ = -1;
  if (area.Empty()) return;
  const size_t rowBytes = static_cast<size_t>(area.right - area.left) * 4;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const Tap r = rows_[static_cast<size_t>(y)];
    uint8_t* o = out + static_cast<ptrdiff_t>(y - area.top) * outStride;
    if (r.second == 0) {
      // A row within one page row is that row filtered across alone, as the row above it may
      // already be.
      if (y > area.top && rows_[static_cast<size_t>(y) - 1].second == 0 &&
          rows_[static_cast<size_t>(y) - 1].first == r.first) {
        std::memcpy(o, o - outStride, rowBytes);
        continue;
      }
      const uint8_t* src = page + static_cast<ptrdiff_t>(r.first) * pageStride;
      for (int32_t x = area.left; x < area.right; ++x) {
        const Tap c = columns_[static_cast<size_t>(x)];
        const uint8_t* p = src + static_cast<ptrdiff_t>(c.first) * 4;
        if (c.second == 0) {
          std::memcpy(o, p, 4);
        } else {
          const uint32_t a = across_ - c.second, b = c.second;
          for (int k = 0; k < 4; ++k) o[k] = byAcross_(a * p[k] + b * p[4 + k]);
        }
        o += 4;
      }
      continue;
    }
    // Between two page rows: both filtered across, kept for the next such row.
    if (upperRow_ != r.first) {
      if (lowerRow_ == r.first) {
        std::swap(upper_, lower_);
        std::swap(upperRow_, lowerRow_);
      } else {
        Across(page, pageStride, r.first, area.left, area.right, upper_);
        upperRow_ = r.first;
      }
    }
    if (lowerRow_ != r.first + 1) {
      Across(page, pageStride, r.first + 1, area.left, area.right, lower_);
      lowerRow_ = r.first + 1;
    }
    const uint64_t a = down_ - r.second, b = r.second;
    for (size_t k = 0; k < rowBytes; ++k) o[k] = byBoth_(a * upper_[k] + b * lower_[k]);
  }
}
