// The page's place on a screen for each scaling mode: a table of the screens people have, the
// small and odd ones, and the rules that hold for every size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/presentation.h"
#include "tests/expected_show.h"

namespace {

constexpr int32_t W = expected::kScreenW, H = expected::kScreenH;

struct Case {
  int32_t screenW, screenH;
  Scale scale;
  Placement expected;
};

std::string Shown(const Case& c) {
  return std::to_string(c.screenW) + "x" + std::to_string(c.screenH) + " " +
         std::string(ScaleName(c.scale));
}

TEST(PlacePage, TheScreensPeopleHaveAndTheOddOnes) {
  using enum Scale;
  const std::vector<Case> cases = {
      // Whole multiples: the page fills the screen, exactly.
      {W, H, Sharp, {0, 0, W, H, 1}},
      {W, H, Integer, {0, 0, W, H, 1}},
      {W, H, Nearest, {0, 0, W, H, 1}},
      {1280, 960, Sharp, {0, 0, 1280, 960, 2}},
      {1280, 960, Integer, {0, 0, 1280, 960, 2}},
      {1280, 960, Nearest, {0, 0, 1280, 960, 1}},
      // 16:9 at 2.25: sharp goes up to 3 and down to the full height.
      {1920, 1080, Sharp, {240, 0, 1440, 1080, 3}},
      {1920, 1080, Integer, {320, 60, 1280, 960, 2}},
      {1920, 1080, Nearest, {240, 0, 1440, 1080, 1}},
      // 1.6: integer is left with the page's own size.
      {1366, 768, Sharp, {171, 0, 1024, 768, 2}},
      {1366, 768, Integer, {363, 144, W, H, 1}},
      {1366, 768, Nearest, {171, 0, 1024, 768, 1}},
      // 5:4: bars above and below, and a whole multiple across.
      {1280, 1024, Sharp, {0, 32, 1280, 960, 2}},
      {1280, 1024, Integer, {0, 32, 1280, 960, 2}},
      {1280, 1024, Nearest, {0, 32, 1280, 960, 1}},
      // 16:9 at exactly 3 across the height.
      {2560, 1440, Sharp, {320, 0, 1920, 1440, 3}},
      {2560, 1440, Integer, {320, 0, 1920, 1440, 3}},
      {2560, 1440, Nearest, {320, 0, 1920, 1440, 1}},
      // 4.5: sharp up to 5.
      {3840, 2160, Sharp, {480, 0, 2880, 2160, 5}},
      {3840, 2160, Integer, {640, 120, 2560, 1920, 4}},
      {3840, 2160, Nearest, {480, 0, 2880, 2160, 1}},
      // 16:10 and a portrait screen, whose bars are above and below.
      {1920, 1200, Sharp, {160, 0, 1600, 1200, 3}},
      {1080, 1920, Sharp, {0, 555, 1080, 810, 2}},
      {1080, 1920, Integer, {220, 720, W, H, 1}},
      // Smaller than the page: sharp and nearest shrink it into the screen (sharp straight from
      // the page by the linear filter); integer keeps it at its own size, centred, its edges cut
      // off by the screen.
      {320, 240, Sharp, {0, 0, 320, 240, 1}},
      {320, 240, Nearest, {0, 0, 320, 240, 1}},
      {320, 240, Integer, {-160, -120, W, H, 1}},
      {600, 400, Sharp, {33, 0, 533, 400, 1}},
      {600, 400, Integer, {-20, -40, W, H, 1}},
      {800, 480, Sharp, {80, 0, W, H, 1}},
      {800, 480, Integer, {80, 0, W, H, 1}},
      // Odd sizes: the short side rounded down, the odd pixel to the right or bottom bar (or,
      // for a page larger than the screen, one more row cut at the top).
      {1365, 767, Sharp, {171, 0, 1022, 767, 2}},
      {1365, 767, Integer, {362, 143, W, H, 1}},
      {1281, 961, Sharp, {0, 0, 1281, 960, 3}},
      {1281, 961, Integer, {0, 0, 1280, 960, 2}},
      {641, 479, Integer, {0, -1, W, H, 1}},
      {641, 479, Sharp, {1, 0, 638, 479, 1}},
  };
  for (const Case& c : cases) {
    const Placement p = PlacePage(c.screenW, c.screenH, c.scale);
    EXPECT_EQ(p, c.expected) << Shown(c) << ": got " << p.x << "," << p.y << " " << p.width << "x"
                             << p.height << " times " << p.multiple;
  }
}

// Over a sweep of sizes: what fits fits, is centred and as large as it may be, and sharp's
// multiple is the least that covers the picture.
TEST(PlacePage, EverySizeFollowsTheRules) {
  for (int32_t w = 1; w <= 4000; w += 37)
    for (int32_t h = 1; h <= 3000; h += 29) {
      const Placement sharp = PlacePage(w, h, Scale::Sharp);
      const Placement nearest = PlacePage(w, h, Scale::Nearest);
      const Placement integer = PlacePage(w, h, Scale::Integer);
      const std::string at = std::to_string(w) + "x" + std::to_string(h);
      ASSERT_EQ(nearest, (Placement{sharp.x, sharp.y, sharp.width, sharp.height, 1})) << at;
      // The largest 4:3 area: one side whole, the other the page's ratio of it rounded down.
      ASSERT_TRUE((sharp.height == h && sharp.width == h * 4 / 3 && sharp.width <= w) ||
                  (sharp.width == w && sharp.height == w * 3 / 4 && sharp.height <= h))
          << at;
      ASSERT_GE(W * sharp.multiple, sharp.width) << at;
      ASSERT_GE(H * sharp.multiple, sharp.height) << at;
      ASSERT_TRUE(sharp.multiple == 1 || W * (sharp.multiple - 1) < sharp.width ||
                  H * (sharp.multiple - 1) < sharp.height)
          << at;
      ASSERT_EQ(integer.width, W * integer.multiple) << at;
      ASSERT_EQ(integer.height, H * integer.multiple) << at;
      ASSERT_TRUE(integer.multiple == 1 || (integer.width <= w && integer.height <= h)) << at;
      ASSERT_TRUE(integer.width + W > w || integer.height + H > h) << at;
      for (const Placement& p : {sharp, integer}) {
        ASSERT_TRUE(w - p.width - 2 * p.x == 0 || w - p.width - 2 * p.x == 1) << at;
        ASSERT_TRUE(h - p.height - 2 * p.y == 0 || h - p.height - 2 * p.y == 1) << at;
      }
    }
}

}  // namespace

// Only sharp scaling between whole multiples goes through the linear filter.
TEST(PlacePageFilter, OnlySharpBetweenWholeMultiplesIsFiltered) {
  struct Case {
    int32_t w, h;
    Scale scale;
    bool filtered;
  };
  for (const Case& c : std::vector<Case>{{1920, 1080, Scale::Sharp, true},
                                         {1366, 768, Scale::Sharp, true},
                                         {1280, 960, Scale::Sharp, false},
                                         {1280, 1024, Scale::Sharp, false},
                                         // Smaller than the page, at a multiple of 1: shrunk by
                                         // the filter, unless the page fits at its own size.
                                         {320, 240, Scale::Sharp, true},
                                         {641, 479, Scale::Sharp, true},
                                         {800, 480, Scale::Sharp, false},
                                         {320, 240, Scale::Nearest, false},
                                         {1920, 1080, Scale::Integer, false},
                                         {1920, 1080, Scale::Nearest, false}})
    EXPECT_EQ(Filtered(PlacePage(c.w, c.h, c.scale), c.scale), c.filtered)
        << c.w << "x" << c.h << " " << ScaleName(c.scale);
}
