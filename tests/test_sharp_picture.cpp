// The sharp picture made on the processor against the plainest account of it: the page really
// enlarged by nearest pixels, then sampled by a linear filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/presentation.h"
#include "platform/sharp_picture.h"

namespace {

constexpr int32_t kPageW = kDisplayWidth, kPageH = kDisplayHeight;

// A page of 4-byte pixels, rows `stride` bytes apart, with noise in every byte (seeded), so
// that every weight meets every pair of values; a band of the rows is hard black and white
// edges, where a weight's error shows most.
std::vector<uint8_t> NoisePage(int32_t stride, uint32_t seed) {
  std::vector<uint8_t> page(static_cast<size_t>(stride) * kPageH, 0xEE);
  std::mt19937 random(seed);
  for (int32_t y = 0; y < kPageH; ++y)
    for (int32_t x = 0; x < kPageW * 4; ++x)
      page[static_cast<size_t>(y) * stride + x] =
          y >= 200 && y < 240 ? ((x / 4 + y) % 2 ? 255 : 0) : static_cast<uint8_t>(random());
  return page;
}

// The enlarged page by nearest pixels, then each picture pixel from the four enlarged pixels
// around its sample point, edges clamped, in exact fractions: the sample of picture pixel d
// lies ((2d + 1) big - picture) / (2 picture) enlarged pixels past the first one's centre.
// Rounded to nearest, halves up, since exact halves are common (a weight of 1/2, or 1/6 and
// 5/6 on values whose sum is odd) and floating point would settle them by its own error.
std::vector<uint8_t> Model(const std::vector<uint8_t>& page, int32_t stride, int32_t width,
                           int32_t height, int32_t multiple) {
  const int32_t bigW = kPageW * multiple, bigH = kPageH * multiple;
  std::vector<uint8_t> big(static_cast<size_t>(bigW) * bigH * 4);
  for (int32_t y = 0; y < bigH; ++y)
    for (int32_t x = 0; x < bigW; ++x)
      for (int k = 0; k < 4; ++k)
        big[(static_cast<size_t>(y) * bigW + x) * 4 + k] =
            page[static_cast<size_t>(y / multiple) * stride + (x / multiple) * 4 + k];
  struct Sample {
    int32_t low, high;  // enlarged pixels
    int64_t weight;     // of `high`, over the side's denominator
  };
  auto sample = [](int32_t d, int32_t picture, int32_t size) {
    const int64_t num = (2 * int64_t{d} + 1) * size - picture, den = 2 * int64_t{picture};
    const int64_t i = num >= 0 ? num / den : -((-num + den - 1) / den);
    return Sample{static_cast<int32_t>(std::clamp<int64_t>(i, 0, size - 1)),
                  static_cast<int32_t>(std::clamp<int64_t>(i + 1, 0, size - 1)), num - i * den};
  };
  const int64_t denX = 2 * int64_t{width}, denY = 2 * int64_t{height}, den = denX * denY;
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y) {
    const Sample sy = sample(y, height, bigH);
    for (int32_t x = 0; x < width; ++x) {
      const Sample sx = sample(x, width, bigW);
      for (int k = 0; k < 4; ++k) {
        auto at = [&](int32_t px, int32_t py) {
          return int64_t{big[(static_cast<size_t>(py) * bigW + px) * 4 + k]};
        };
        const int64_t top =
            at(sx.low, sy.low) * (denX - sx.weight) + at(sx.high, sy.low) * sx.weight;
        const int64_t bottom =
            at(sx.low, sy.high) * (denX - sx.weight) + at(sx.high, sy.high) * sx.weight;
        const int64_t n = top * (denY - sy.weight) + bottom * sy.weight;
        picture[(static_cast<size_t>(y) * width + x) * 4 + k] =
            static_cast<uint8_t>((2 * n + den) / (2 * den));
      }
    }
  }
  return picture;
}

struct Screen {
  int32_t width, height;
  int32_t multiple = 0;  // the page enlarged so many times first; 0: as PlacePage says
};

// The sharp pictures of screens people have whose page is filtered (16:9, 16:10, 1366 x 768,
// 4K, 800 x 600, and one smaller than the page, shrunk at a multiple of 1) and an odd size
// whose denominators are large: each byte the model's. And the page filtered straight up to
// 800 x 600 at a multiple of 1, whose first samples lie left of and above the first pixel's
// centre, where the taps' rounding must go down, not towards zero.
TEST(SharpPicture, EachByteIsTheFilterOfTheEnlargedPage) {
  const std::vector<Screen> screens = {{1920, 1080}, {1366, 768}, {1680, 1050},  {1600, 900},
                                       {3840, 2160}, {800, 600},  {800, 600, 1}, {320, 240},
                                       {2560, 1600}, {1001, 751}};
  const int32_t stride = kPageW * 4 + 12;  // rows apart by more than their pixels
  const std::vector<uint8_t> page = NoisePage(stride, 38);
  for (const Screen& s : screens) {
    Placement place = PlacePage(s.width, s.height, Scale::Sharp);
    ASSERT_TRUE(Filtered(place, Scale::Sharp)) << s.width << "x" << s.height;
    if (s.multiple != 0) place.multiple = s.multiple;
    SharpPicture sharp(place.width, place.height, place.multiple);
    const int32_t outStride = place.width * 4 + 8;
    std::vector<uint8_t> out(static_cast<size_t>(outStride) * place.height, 0x5A);
    sharp.Draw(page.data(), stride, out.data(), outStride);
    const std::vector<uint8_t> model =
        Model(page, stride, place.width, place.height, place.multiple);
    int64_t unlike = 0, first = -1, padding = 0;
    for (int32_t y = 0; y < place.height; ++y) {
      for (int32_t x = 0; x < place.width * 4; ++x)
        if (out[static_cast<size_t>(y) * outStride + x] !=
            model[static_cast<size_t>(y) * place.width * 4 + x]) {
          if (first < 0) first = int64_t{y} * place.width * 4 + x;
          ++unlike;
        }
      for (int32_t x = place.width * 4; x < outStride; ++x)
        padding += out[static_cast<size_t>(y) * outStride + x] != 0x5A;
    }
    EXPECT_EQ(unlike, 0) << s.width << "x" << s.height << " at " << place.multiple
                         << ": bytes unlike the model, the first " << first % (place.width * 4)
                         << "," << first / (place.width * 4);
    EXPECT_EQ(padding, 0) << s.width << "x" << s.height << ": bytes past a row's pixels written";
  }
}

// One picture drawn from a page and then from another: the second is the other page's, not a
// blend of rows kept from the first.
TEST(SharpPicture, APageDrawnAfterAnotherIsItsOwn) {
  const Placement place = PlacePage(1920, 1080, Scale::Sharp);
  const int32_t stride = kPageW * 4;
  const std::vector<uint8_t> first = NoisePage(stride, 1), second = NoisePage(stride, 2);
  SharpPicture sharp(place.width, place.height, place.multiple);
  std::vector<uint8_t> out(static_cast<size_t>(place.width) * place.height * 4);
  sharp.Draw(first.data(), stride, out.data(), place.width * 4);
  sharp.Draw(second.data(), stride, out.data(), place.width * 4);
  EXPECT_EQ(out, Model(second, stride, place.width, place.height, place.multiple));
}

// A page that changed in one area: the picture made again over what Covering gives, and only
// there, is the new page's whole picture; and each edge row and column of that area changed,
// so it holds nothing more. The areas: a caption's strip, the page's first and last pixels, a
// column, and the whole page.
TEST(SharpPicture, MadeAgainOverWhatAChangeCoversItIsTheNewPagesPicture) {
  using Area = SharpPicture::Area;
  const std::vector<Area> changes = {{178, 400, 463, 430},
                                     {0, 0, 1, 1},
                                     {639, 479, 640, 480},
                                     {320, 0, 321, 480},
                                     {0, 0, kPageW, kPageH}};
  const int32_t stride = kPageW * 4;
  const std::vector<uint8_t> before = NoisePage(stride, 5), noise = NoisePage(stride, 6);
  for (const Screen& s : std::vector<Screen>{{1920, 1080}, {1366, 768}, {1001, 751}}) {
    const Placement place = PlacePage(s.width, s.height, Scale::Sharp);
    SharpPicture sharp(place.width, place.height, place.multiple);
    const int32_t outStride = place.width * 4;
    const std::vector<uint8_t> old =
        Model(before, stride, place.width, place.height, place.multiple);
    for (const Area& change : changes) {
      std::vector<uint8_t> after = before;
      for (int32_t y = change.top; y < change.bottom; ++y)
        for (int32_t x = change.left * 4; x < change.right * 4; ++x)
          after[static_cast<size_t>(y) * stride + x] = noise[static_cast<size_t>(y) * stride + x];
      const Area covered = sharp.Covering(change);
      std::vector<uint8_t> out = old;
      sharp.Draw(after.data(), stride, covered,
                 out.data() + static_cast<ptrdiff_t>(covered.top) * outStride + covered.left * 4,
                 outStride);
      const std::vector<uint8_t> model =
          Model(after, stride, place.width, place.height, place.multiple);
      const std::string at = std::to_string(s.width) + "x" + std::to_string(s.height) + " at " +
                             std::to_string(change.left) + "," + std::to_string(change.top);
      EXPECT_EQ(out, model) << at;
      auto changed = [&](int32_t x, int32_t y) {
        const size_t i = (static_cast<size_t>(y) * place.width + x) * 4;
        return !std::equal(&old[i], &old[i] + 4, &model[i]);
      };
      auto rowChanged = [&](int32_t y) {
        for (int32_t x = covered.left; x < covered.right; ++x)
          if (changed(x, y)) return true;
        return false;
      };
      auto columnChanged = [&](int32_t x) {
        for (int32_t y = covered.top; y < covered.bottom; ++y)
          if (changed(x, y)) return true;
        return false;
      };
      ASSERT_FALSE(covered.Empty()) << at;
      EXPECT_TRUE(rowChanged(covered.top) && rowChanged(covered.bottom - 1)) << at;
      EXPECT_TRUE(columnChanged(covered.left) && columnChanged(covered.right - 1)) << at;
    }
  }
  EXPECT_TRUE(SharpPicture(1440, 1080, 3).Covering({5, 5, 5, 9}).Empty());
}

}  // namespace
