// The two pixel effects on small buffers whose rows are padded: colour bytes change by the
// rule, byte 3 and the padding never do. Rows of 17 to 19 pixels run the chunk loop of every
// path at least twice, up to 32 bytes a chunk, and leave one to three pixels to the loop over
// what is left of a row; a row of one pixel holds no whole chunk. Every case runs on each build
// of the kernels the program holds, whichever one this processor would be given.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "show/kernels.h"

// A failure names its path.
static void PrintTo(const KernelPath& path, std::ostream* out) {
  *out << path.name;
}

namespace {

constexpr int32_t kH = 2, kPadBytes = 8;
constexpr uint8_t kPad = 0xA5;
const auto kWidths = ::testing::Values(1, 17, 18, 19);
const auto kPaths = ::testing::ValuesIn(KernelPaths());

// A case on one path; a path this processor cannot run is skipped, saying so.
template <class... Case>
class OnEachPath : public ::testing::TestWithParam<std::tuple<KernelPath, Case...>> {
 protected:
  void SetUp() override {
    if (!Path().runs) GTEST_SKIP() << "this processor cannot run the " << Path().name << " path";
  }
  const KernelPath& Path() const { return std::get<0>(this->GetParam()); }
};

// Names that tell the path: avx2_0, avx2_1, ...
template <class Param>
std::string PathName(const ::testing::TestParamInfo<Param>& info) {
  std::string name = std::get<0>(info.param).name;
  name += '_';
  name += std::to_string(info.index);
  return name;
}

struct Buffer {
  int32_t width, stride;
  std::vector<uint8_t> bytes;
  ByteArray view;
  explicit Buffer(int32_t w)
      : width(w), stride(4 * w + kPadBytes), bytes(static_cast<size_t>(stride) * kH, kPad) {
    view.View(bytes.data(), stride, kH);
  }
  uint8_t& At(int32_t i, int32_t y) { return view.Row(y)[i]; }
  // Every colour byte set to `colour`, every byte 3 to `extra`.
  void Fill(uint8_t colour, uint8_t extra) {
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t i = 0; i < 4 * width; ++i) At(i, y) = i % 4 == 3 ? extra : colour;
  }
  void ExpectColour(uint8_t colour, uint8_t extra) {
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(At(4 * x + c, y), colour) << x << "," << y;
        EXPECT_EQ(At(4 * x + 3, y), extra) << "byte 3 at " << x << "," << y;
      }
      for (int32_t i = 4 * width; i < stride; ++i) EXPECT_EQ(At(i, y), kPad) << "padding";
    }
  }
};

struct DarkenCase {
  int32_t level;
  uint8_t before, after;
};

class Darken : public OnEachPath<DarkenCase, int32_t> {};

TEST_P(Darken, LowersEachColourByteAndClampsAtZero) {
  const auto& [path, c, width] = GetParam();
  Buffer b(width);
  b.Fill(c.before, 0x7E);
  path.darken(b.view, width, kH, c.level);
  b.ExpectColour(c.after, 0x7E);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, Darken,
    ::testing::Combine(kPaths,
                       ::testing::Values(DarkenCase{250, 251, 1}, DarkenCase{250, 255, 5},
                                         DarkenCase{250, 250, 0}, DarkenCase{250, 17, 0},
                                         DarkenCase{100, 200, 100}, DarkenCase{100, 100, 0},
                                         DarkenCase{100, 50, 0}, DarkenCase{0, 0, 0},
                                         DarkenCase{0, 255, 255}, DarkenCase{10, 9, 0}),
                       kWidths),
    PathName<Darken::ParamType>);

class DarkenPixels : public OnEachPath<int32_t> {};

// Each byte on its own, wherever it falls in a row: in a chunk or after the last.
TEST_P(DarkenPixels, EachByteOnItsOwn) {
  const auto& [path, width] = GetParam();
  Buffer b(width);
  for (int32_t x = 0; x < width; ++x)
    for (int32_t c = 0; c < 4; ++c) b.At(4 * x + c, 1) = static_cast<uint8_t>(37 * x + 60 * c);
  const std::vector<uint8_t> before = b.bytes;
  path.darken(b.view, width, kH, 100);
  for (int32_t x = 0; x < width; ++x)
    for (int32_t c = 0; c < 4; ++c) {
      const int32_t was = before[b.stride + 4 * x + c];
      EXPECT_EQ(b.At(4 * x + c, 1), c == 3 ? was : std::max(was - 100, 0)) << x << "," << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, DarkenPixels, ::testing::Combine(kPaths, kWidths),
                         PathName<DarkenPixels::ParamType>);

struct BlendCase {
  uint8_t plain, blend;
  int32_t weight;
  uint8_t result;
};

class Blend : public OnEachPath<BlendCase, int32_t> {};

TEST_P(Blend, MixesInTwentiethsAndTruncates) {
  const auto& [path, c, width] = GetParam();
  Buffer plain(width), blend(width);
  plain.Fill(c.plain, 0x22);
  blend.Fill(c.blend, 0x33);
  path.blend(plain.view, blend.view, width, kH, c.weight);
  blend.ExpectColour(c.result, 0x33);
  plain.ExpectColour(c.plain, 0x22);
}

INSTANTIATE_TEST_SUITE_P(
    Weights, Blend,
    ::testing::Combine(kPaths,
                       ::testing::Values(BlendCase{100, 255, 0, 100}, BlendCase{100, 255, 20, 255},
                                         BlendCase{100, 255, 1, 107}, BlendCase{100, 255, 10, 177},
                                         BlendCase{0, 255, 19, 242}, BlendCase{0, 255, 1, 12},
                                         BlendCase{255, 255, 0, 255}, BlendCase{255, 255, 7, 255},
                                         BlendCase{255, 255, 20, 255}, BlendCase{255, 0, 19, 12}),
                       kWidths),
    PathName<Blend::ParamType>);

class BlendPixels : public OnEachPath<int32_t> {};

// Every byte mixes with its own partner only, in both loops of a row.
TEST_P(BlendPixels, EachByteWithItsOwnPartner) {
  const auto& [path, width] = GetParam();
  Buffer plain(width), blend(width);
  for (int32_t i = 0; i < 4 * width; ++i) {
    plain.At(i, 0) = static_cast<uint8_t>(11 * i);
    blend.At(i, 0) = static_cast<uint8_t>(250 - 7 * i);
  }
  const std::vector<uint8_t> before = blend.bytes;
  path.blend(plain.view, blend.view, width, kH, 7);
  for (int32_t i = 0; i < 4 * width; ++i) {
    const uint32_t p = plain.At(i, 0), b = before[i];
    EXPECT_EQ(blend.At(i, 0), i % 4 == 3 ? b : (p * 13 + b * 7) / 20) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, BlendPixels, ::testing::Combine(kPaths, kWidths),
                         PathName<BlendPixels::ParamType>);

// Whether this processor has AVX2, as the kernel reports it in /proc/cpuinfo: an answer apart
// from the compiler's feature test that the code uses.
bool CpuInfoSaysAvx2() {
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    if (!line.starts_with("flags")) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string flag; words >> flag;)
      if (flag == "avx2") return true;
    return false;
  }
  ADD_FAILURE() << "/proc/cpuinfo has no flags line";
  return false;
}

// The show takes the widest path this processor runs: AVX2 where it has it, the baseline
// elsewhere, and only a path it runs.
TEST(KernelPaths, TheShowTakesTheWidestPathThatRuns) {
  const auto paths = KernelPaths();
  ASSERT_FALSE(paths.empty());
  EXPECT_STREQ(paths.front().name, "baseline");
  EXPECT_TRUE(paths.front().runs);
#if defined(__x86_64__)
  const bool avx2 = CpuInfoSaysAvx2();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_STREQ(paths[1].name, "avx2");
  EXPECT_EQ(paths[1].runs, avx2);
  EXPECT_STREQ(KernelPathInUse().name, avx2 ? "avx2" : "baseline");
#else
  EXPECT_STREQ(KernelPathInUse().name, "baseline");
#endif
}

}  // namespace
