// The screen's room against plain accounts of a screen: black bars around the picture, by
// nearest pixels the page pixel under each screen pixel's centre, the sharp picture where it is
// filtered; and what a new page changes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/presentation.h"
#include "platform/screen_frame.h"
#include "platform/sharp_picture.h"

namespace {

using Area = ScreenFrame::Area;

// Rows of the page this many bytes apart, the padding never shown.
constexpr int32_t kStride = kDisplayWidth * 4 + 12;

// A page with noise in every byte (seeded), so that each screen pixel tells which page pixel
// it took.
std::vector<uint8_t> NoisePage(uint32_t seed) {
  std::vector<uint8_t> page(static_cast<size_t>(kStride) * kDisplayHeight, 0xEE);
  std::mt19937 random(seed);
  for (int32_t y = 0; y < kDisplayHeight; ++y)
    for (int32_t x = 0; x < kDisplayWidth * 4; ++x)
      page[static_cast<size_t>(y) * kStride + x] = static_cast<uint8_t>(random());
  return page;
}

PageView View(const std::vector<uint8_t>& page) {
  return {page.data(), kStride};
}

// The screen as its plainest account has it: black, and over it the picture, each pixel the page
// pixel under its centre, or the sharp picture's own where it is filtered.
std::vector<uint8_t> Model(const std::vector<uint8_t>& page, int32_t w, int32_t h, Scale scale) {
  std::vector<uint8_t> screen(static_cast<size_t>(w) * h * 4, 0);
  const Placement p = PlacePage(w, h, scale);
  std::vector<uint8_t> sharp;
  if (Filtered(p, scale)) {
    sharp.resize(static_cast<size_t>(p.width) * p.height * 4);
    SharpPicture(p.width, p.height, p.multiple)
        .Draw(page.data(), kStride, sharp.data(), p.width * 4);
  }
  for (int32_t y = std::max(0, p.y); y < std::min(h, p.y + p.height); ++y)
    for (int32_t x = std::max(0, p.x); x < std::min(w, p.x + p.width); ++x) {
      const uint8_t* from = nullptr;
      if (!sharp.empty()) {
        from = &sharp[(static_cast<size_t>(y - p.y) * p.width + (x - p.x)) * 4];
      } else {
        const auto px = static_cast<int32_t>(std::floor((x - p.x + 0.5) * kDisplayWidth / p.width));
        const auto py =
            static_cast<int32_t>(std::floor((y - p.y + 0.5) * kDisplayHeight / p.height));
        from = &page[static_cast<size_t>(py) * kStride + static_cast<size_t>(px) * 4];
      }
      std::copy(from, from + 4, &screen[(static_cast<size_t>(y) * w + x) * 4]);
    }
  return screen;
}

struct ScreenCase {
  int32_t width, height;
  Scale scale;
};

std::string Name(const ScreenCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
         std::string(ScaleName(c.scale));
}

// The screens people have, each way of scaling (1920 x 1080 and 1366 x 768 by nearest pixels
// take a page pixel wider or narrower every few columns), a whole multiple, and a screen
// smaller than the page, where the integer picture reaches past its edges.
const std::vector<ScreenCase> kScreens = {
    {1920, 1080, Scale::Nearest}, {1920, 1080, Scale::Integer}, {1920, 1080, Scale::Sharp},
    {1366, 768, Scale::Nearest},  {1366, 768, Scale::Integer},  {1366, 768, Scale::Sharp},
    {1280, 960, Scale::Sharp},    {600, 400, Scale::Integer},
};

// The whole screen is the model's; and any area of it drawn alone, here one across the top-left
// bar's corner into the picture, is that part of the whole.
TEST(ScreenFrame, TheScreenIsThePagePlacedAndScaled) {
  const std::vector<uint8_t> page = NoisePage(1);
  for (const ScreenCase& c : kScreens) {
    ScreenFrame screen(c.width, c.height, c.scale);
    const int32_t stride = c.width * 4;
    std::vector<uint8_t> whole(static_cast<size_t>(c.width) * c.height * 4, 0x77);
    screen.Draw(View(page), screen.Whole(), whole.data(), stride);
    EXPECT_EQ(whole, Model(page, c.width, c.height, c.scale)) << Name(c);
    const Placement& p = screen.Place();
    const Area part{std::max(0, p.x - 3), std::max(0, p.y - 2), std::max(0, p.x) + 50,
                    std::max(0, p.y) + 40};
    const int32_t partStride = (part.right - part.left) * 4;
    std::vector<uint8_t> drawn(static_cast<size_t>(partStride) * (part.bottom - part.top), 0x77);
    screen.Draw(View(page), part, drawn.data(), partStride);
    int32_t unlike = 0;
    for (int32_t y = part.top; y < part.bottom; ++y)
      unlike += !std::equal(&drawn[static_cast<size_t>(y - part.top) * partStride],
                            &drawn[static_cast<size_t>(y - part.top) * partStride] + partStride,
                            &whole[static_cast<size_t>(y) * stride + part.left * 4]);
    EXPECT_EQ(unlike, 0) << Name(c) << ": rows of the part unlike the whole";
  }
}

// Keep gives the whole screen for the first page and after Forget, nothing for the same page
// again, and for a page changed in one area (a caption's strip, a corner pixel) the screen's
// pixels that change: drawn over the screen before, they make the new page's whole screen, and
// each of their edge rows and columns holds a pixel that changed.
TEST(ScreenFrame, KeepGivesWhatANewPageChangesOfTheScreen) {
  const std::vector<uint8_t> before = NoisePage(2), noise = NoisePage(3);
  for (const ScreenCase& c : kScreens) {
    for (const Area& change : std::vector<Area>{{178, 400, 463, 430}, {639, 479, 640, 480}}) {
      ScreenFrame screen(c.width, c.height, c.scale);
      const int32_t stride = c.width * 4;
      EXPECT_EQ(screen.Keep(View(before)), screen.Whole()) << Name(c);
      EXPECT_TRUE(screen.Keep(View(before)).Empty()) << Name(c);
      std::vector<uint8_t> after = before;
      for (int32_t y = change.top; y < change.bottom; ++y)
        for (int32_t x = change.left * 4; x < change.right * 4; ++x)
          after[static_cast<size_t>(y) * kStride + x] = noise[static_cast<size_t>(y) * kStride + x];
      const std::vector<uint8_t> old = Model(before, c.width, c.height, c.scale);
      const std::vector<uint8_t> model = Model(after, c.width, c.height, c.scale);
      const Area area = screen.Keep(View(after));
      const std::string at = Name(c) + " at " + std::to_string(change.left);
      if (model == old) {  // the change lies past the screen's edges
        EXPECT_TRUE(area.Empty()) << at;
        continue;
      }
      ASSERT_FALSE(area.Empty()) << at;
      std::vector<uint8_t> out = old;
      screen.Draw(View(after), area,
                  out.data() + static_cast<ptrdiff_t>(area.top) * stride + area.left * 4, stride);
      EXPECT_EQ(out, model) << at;
      auto changed = [&](int32_t x, int32_t y) {
        const size_t i = (static_cast<size_t>(y) * c.width + x) * 4;
        return !std::equal(&old[i], &old[i] + 4, &model[i]);
      };
      bool top = false, bottom = false, left = false, right = false;
      for (int32_t x = area.left; x < area.right; ++x) {
        top = top || changed(x, area.top);
        bottom = bottom || changed(x, area.bottom - 1);
      }
      for (int32_t y = area.top; y < area.bottom; ++y) {
        left = left || changed(area.left, y);
        right = right || changed(area.right - 1, y);
      }
      EXPECT_TRUE(top && bottom && left && right) << at << ": the area holds more than changed";
      screen.Forget();
      EXPECT_EQ(screen.Keep(View(after)), screen.Whole()) << at;
    }
  }
}

}  // namespace
