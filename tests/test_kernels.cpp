// The two pixel effects on small buffers whose rows are padded: colour bytes change by the
// rule, byte 3 and the padding never do.
#include <gtest/gtest.h>

#include <vector>

#include "show/kernels.h"

namespace {

constexpr int32_t kW = 3, kH = 2, kStride = 4 * kW + 8;
constexpr uint8_t kPad = 0xA5;

struct Buffer {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kStride * kH, kPad);
  ByteArray view;
  Buffer() { view.View(bytes.data(), kStride, kH); }
  // Every colour byte set to `colour`, every byte 3 to `extra`.
  void Fill(uint8_t colour, uint8_t extra) {
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        for (int32_t c = 0; c < 4; ++c) view(4 * x + c, y) = c == 3 ? extra : colour;
  }
  void ExpectColour(uint8_t colour, uint8_t extra) const {
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(view(4 * x + c, y), colour) << x << "," << y;
        EXPECT_EQ(view(4 * x + 3, y), extra) << "byte 3 at " << x << "," << y;
      }
      for (int32_t i = 4 * kW; i < kStride; ++i) EXPECT_EQ(view(i, y), kPad) << "padding";
    }
  }
};

struct DarkenCase {
  int32_t level;
  uint8_t before, after;
};

class Darken : public ::testing::TestWithParam<DarkenCase> {};

TEST_P(Darken, LowersEachColourByteAndClampsAtZero) {
  Buffer b;
  b.Fill(GetParam().before, 0x7E);
  DarkenBytes(b.view, kW, kH, GetParam().level);
  b.ExpectColour(GetParam().after, 0x7E);
}

INSTANTIATE_TEST_SUITE_P(Levels, Darken,
                         ::testing::Values(DarkenCase{250, 251, 1}, DarkenCase{250, 255, 5},
                                           DarkenCase{250, 250, 0}, DarkenCase{250, 17, 0},
                                           DarkenCase{100, 200, 100}, DarkenCase{100, 100, 0},
                                           DarkenCase{100, 50, 0}, DarkenCase{0, 0, 0},
                                           DarkenCase{0, 255, 255}, DarkenCase{10, 9, 0}));

TEST(DarkenPixel, EachByteOnItsOwn) {
  Buffer b;
  b.Fill(0, 0x11);
  b.view(0, 0) = 200;
  b.view(1, 0) = 100;
  b.view(2, 0) = 50;
  DarkenBytes(b.view, kW, kH, 100);
  EXPECT_EQ(b.view(0, 0), 100);
  EXPECT_EQ(b.view(1, 0), 0);
  EXPECT_EQ(b.view(2, 0), 0);
  EXPECT_EQ(b.view(3, 0), 0x11);
}

struct BlendCase {
  uint8_t plain, blend;
  int32_t weight;
  uint8_t result;
};

class Blend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(Blend, MixesInTwentiethsAndTruncates) {
  Buffer plain, blend;
  plain.Fill(GetParam().plain, 0x22);
  blend.Fill(GetParam().blend, 0x33);
  BlendBytes(plain.view, blend.view, kW, kH, GetParam().weight);
  blend.ExpectColour(GetParam().result, 0x33);
  plain.ExpectColour(GetParam().plain, 0x22);
}

INSTANTIATE_TEST_SUITE_P(
    Weights, Blend,
    ::testing::Values(BlendCase{100, 255, 0, 100}, BlendCase{100, 255, 20, 255},
                      BlendCase{100, 255, 1, 107}, BlendCase{100, 255, 10, 177},
                      BlendCase{0, 255, 19, 242}, BlendCase{0, 255, 1, 12},
                      BlendCase{255, 255, 0, 255}, BlendCase{255, 255, 7, 255},
                      BlendCase{255, 255, 20, 255}, BlendCase{255, 0, 19, 12}));

}  // namespace
