// The sharp picture made on the processor, for renderers that draw on it anyway (SDL's own,
// Mesa's llvmpipe and softpipe), where enlarging the page to its multiple and filtering that
// down costs several times the show's own work each frame.
//
// The picture is the one Scale::Sharp describes: the page enlarged by nearest pixels to
// `multiple` times its size, then brought to the picture's size by a linear filter whose
// samples sit at pixel centres, edges clamped, each byte rounded to nearest (halves up). It
// is computed straight from the page: along each side a screen pixel takes one page pixel or
// two, with weights that are exact fractions of a small denominator, so the result is the
// exact value of that filter, rounded once, without the enlarged page ever being made.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class SharpPicture {
 public:
  // A rectangle of pixels, `right` and `bottom` just past its last column and row.
  struct Area {
    int32_t left, top, right, bottom;
    bool Empty() const { return left >= right || top >= bottom; }
    // The part of this area that lies in `other`.
    Area Within(const Area& other) const {
      return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
              std::min(bottom, other.bottom)};
    }
    friend bool operator==(const Area&, const Area&) = default;
  };

  // For a picture of `width` x `height` pixels from a page of kDisplayWidth x kDisplayHeight
  // enlarged `multiple` times (as PlacePage gives them); the tables of both sides are made here,
  // once.
  SharpPicture(int32_t width, int32_t height, int32_t multiple);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Multiple() const { return multiple_; }

  // Writes the picture of a page of 4-byte pixels, rows `pageStride` bytes apart, into `out`,
  // Width() x Height() pixels of 4 bytes, rows `outStride` bytes apart. All four bytes of a
  // pixel are filtered alike.
  void Draw(const uint8_t* page, int32_t pageStride, uint8_t* out, int32_t outStride) {
    Draw(page, pageStride, Area{0, 0, width_, height_}, out, outStride);
  }
  // The same for the picture's `area` alone, its first pixel at `out`.
  void Draw(const uint8_t* page, int32_t pageStride, const Area& area, uint8_t* out,
            int32_t outStride);
  // The picture's pixels that take any of the page's pixels in `page`: all that change when
  // those do, and no others.
  Area Covering(const Area& page) const;

 private:
  // Along one side, the page pixels a picture pixel takes: `first` with weight
  // denominator - `second`, and first + 1 with weight `second` (0 when it takes one only).
  struct Tap {
    int32_t first;
    uint32_t second;
  };
  // The taps of a side of `picture` pixels from `page` pixels enlarged `multiple` times, and
  // their common denominator.
  static std::vector<Tap> Taps(int32_t picture, int32_t page, int32_t multiple,
                               uint32_t& denominator);

  // n / divisor rounded to nearest, halves up, for n up to 255 x divisor: by a multiplication
  // and a shift where that is exact for every such n, by a division otherwise.
  struct Rounding {
    explicit Rounding(uint64_t divisor = 1);
    uint8_t operator()(uint64_t n) const {
      const uint64_t twice = 2 * n + divisor;
      return static_cast<uint8_t>(reciprocal != 0 ? twice * reciprocal >> kShift
                                                  : twice / (2 * divisor));
    }
    static constexpr int kShift = 48;
    uint64_t divisor;
    uint64_t reciprocal;  // ceil(2^kShift / (2 x divisor)), or 0 to divide
  };

  // The picture's columns `left` to `right` of page row `row`, filtered along the width, each
  // byte times the width's denominator.
  void Across(const uint8_t* page, int32_t pageStride, int32_t row, int32_t left, int32_t right,
              std::vector<uint32_t>& into);

  int32_t width_, height_, multiple_;
  uint32_t across_ = 1, down_ = 1;  // the denominators of the two sides
  std::vector<Tap> columns_, rows_;
  Rounding byAcross_, byBoth_;
  // Two page rows filtered across, for the picture rows between them; which rows they are.
  std::vector<uint32_t> upper_, lower_;
  int32_t upperRow_ = -1, lowerRow_ = -1;
};
