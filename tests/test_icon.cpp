// The icon's pixels from a picture, and the PNG file they are written in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "icon/icon.h"

namespace {

// A picture of blue, green, red and a fourth byte, as bitmap loading gives it.
struct Bgrx {
  int32_t width, height;
  std::vector<uint8_t> bytes;
  Bgrx(int32_t w, int32_t h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4, 0) {}
  void Set(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = 0x5A;  // whatever the file had there, the icon is opaque
  }
};

// The page's size: green margins left and right of the middle square, whose left half is red
// and right half blue. At every size each half is the icon's, unmixed, and the margins are
// left out.
class IconSizes : public ::testing::TestWithParam<int32_t> {};

TEST_P(IconSizes, TheMiddleSquareFillsTheIcon) {
  const int32_t size = GetParam();
  Bgrx picture(640, 480);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      if (x < 80 || x >= 560)
        picture.Set(x, y, 0, 255, 0);
      else if (x < 320)
        picture.Set(x, y, 255, 0, 0);
      else
        picture.Set(x, y, 0, 0, 255);
    }
  const std::vector<uint8_t> icon = IconPixels(picture.bytes, 640, 480, size);
  ASSERT_EQ(icon.size(), static_cast<size_t>(size) * size * 4);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const uint8_t* p = &icon[(static_cast<size_t>(y) * size + x) * 4];
      const std::vector<uint8_t> expected = x < size / 2 ? std::vector<uint8_t>{255, 0, 0, 255}
                                                         : std::vector<uint8_t>{0, 0, 255, 255};
      ASSERT_EQ(std::vector<uint8_t>(p, p + 4), expected) << "pixel " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconSizes, ::testing::ValuesIn(kIconSizes),
                         [](const auto& info) { return "Size" + std::to_string(info.param); });

// Three pixels onto two: each icon pixel covers one and a half picture pixels a side, and the
// pixel it shares with its neighbour counts half as much along that side.
TEST(IconPixels, PartsOfPixelsWeighByTheirShare) {
  Bgrx picture(3, 3);
  const uint8_t v[3][3] = {{0, 90, 180}, {30, 120, 210}, {60, 150, 240}};  // [y][x]
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) picture.Set(x, y, v[y][x], 0, 255 - v[y][x]);
  const std::vector<uint8_t> icon = IconPixels(picture.bytes, 3, 3, 2);
  ASSERT_EQ(icon.size(), 16u);
  const double weights[3][2] = {{1, 0}, {0.5, 0.5}, {0, 1}};  // [picture pixel][icon pixel]
  for (int32_t iy = 0; iy < 2; ++iy)
    for (int32_t ix = 0; ix < 2; ++ix) {
      double sum = 0;
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) sum += weights[y][iy] * weights[x][ix] * v[y][x];
      const long red = std::lround(sum / 2.25);
      const uint8_t* p = &icon[(iy * 2 + ix) * 4];
      EXPECT_EQ(p[0], red) << ix << "," << iy;
      EXPECT_EQ(p[1], 0);
      EXPECT_EQ(p[2], 255 - red) << ix << "," << iy;
      EXPECT_EQ(p[3], 255);
    }
}

TEST(IconPixels, APictureOfNoPixelsGivesNone) {
  EXPECT_TRUE(IconPixels({}, 0, 0, 16).empty());
  EXPECT_TRUE(IconPixels(std::vector<uint8_t>(16, 0), 2, 2, 0).empty());
  EXPECT_TRUE(IconPixels(std::vector<uint8_t>(8, 0), 2, 2, 1).empty());  // too few bytes
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The file's layout, byte for byte: the signature; IHDR of 2 x 2, 8-bit RGBA; one IDAT of a
// zlib stream of one stored block holding each row after its filter byte 0, then the data's
// Adler-32; IEND with its well-known CRC.
TEST(PngFile, HoldsThePixelsStoredInItsChunks) {
  const std::vector<uint8_t> rgba = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
  const std::vector<uint8_t> png = PngFile(rgba, 2);
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8), signature);
  ASSERT_EQ(Be32(png, 8), 13u);
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(Be32(png, 16), 2u);
  EXPECT_EQ(Be32(png, 20), 2u);
  EXPECT_EQ(std::vector<uint8_t>(png.begin() + 24, png.begin() + 29),
            (std::vector<uint8_t>{8, 6, 0, 0, 0}));
  const size_t idat = 8 + 12 + 13;
  const std::vector<uint8_t> raw = {0, 1, 2, 3, 255, 4,  5,  6,  255,
                                    0, 7, 8, 9, 255, 10, 11, 12, 255};
  ASSERT_EQ(Be32(png, idat), 2 + 5 + raw.size() + 4);
  EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
  const size_t z = idat + 8;
  EXPECT_EQ(std::vector<uint8_t>(png.begin() + z, png.begin() + z + 7),
            (std::vector<uint8_t>{0x78, 0x01, 1, 18, 0, 0xED, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(png.begin() + z + 7, png.begin() + z + 7 + 18), raw);
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(Be32(png, z + 7 + 18), b << 16 | a);
  const size_t iend = z + 2 + 5 + raw.size() + 4 + 4;
  ASSERT_EQ(png.size(), iend + 12);
  EXPECT_EQ(Be32(png, iend), 0u);
  EXPECT_EQ(std::string(png.begin() + iend + 4, png.begin() + iend + 8), "IEND");
  EXPECT_EQ(Be32(png, iend + 8), 0xAE426082u);
}

}  // namespace
