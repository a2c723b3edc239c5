// The screen tests' models of what each way of scaling shows of a page, computed from the
// recorded frame alone.
#include "tests/screen_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/expected_show.h"

namespace {

constexpr int32_t kPageW = expected::kScreenW, kPageH = expected::kScreenH;

}  // namespace

// A page's pixel, red, green and blue.
const uint8_t* PagePixel(const std::vector<uint8_t>& page, int32_t x, int32_t y) {
  return &page[(static_cast<size_t>(y) * kPageW + x) * 3];
}

// The page pixels a screen pixel of the picture covers, along one side: first and last.
std::pair<int32_t, int32_t> Footprint(int32_t d, int32_t pictureSize, int32_t pageSize) {
  const int64_t first = int64_t{d} * pageSize / pictureSize;
  const int64_t last = ((int64_t{d} + 1) * pageSize + pictureSize - 1) / pictureSize - 1;
  return {static_cast<int32_t>(first), static_cast<int32_t>(last)};
}

// The picture drawn from the page enlarged `multiple` times by a linear filter whose samples
// sit at pixel centres, edges clamped: a plain linear picture at 1, sharp at its multiple.
std::vector<uint8_t> LinearModel(const std::vector<uint8_t>& page, int32_t screenW, int32_t screenH,
                                 const Placement& place, int32_t multiple) {
  std::vector<uint8_t> screen(static_cast<size_t>(screenW) * screenH * 3, 0);
  const int32_t bigW = kPageW * multiple, bigH = kPageH * multiple;
  struct Tap {
    int32_t a, b;  // page pixels
    double f;      // the weight of b
  };
  auto tap = [&](int32_t d, int32_t picture, int32_t big) {
    const double u = (d + 0.5) * big / picture - 0.5;
    const int32_t i = static_cast<int32_t>(std::floor(u));
    return Tap{std::clamp(i, 0, big - 1) / multiple, std::clamp(i + 1, 0, big - 1) / multiple,
               u - i};
  };
  for (int32_t y = std::max(place.y, 0); y < std::min(place.y + place.height, screenH); ++y) {
    const Tap ty = tap(y - place.y, place.height, bigH);
    for (int32_t x = std::max(place.x, 0); x < std::min(place.x + place.width, screenW); ++x) {
      const Tap tx = tap(x - place.x, place.width, bigW);
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int32_t px, int32_t py) { return double(PagePixel(page, px, py)[c]); };
        const double top = at(tx.a, ty.a) * (1 - tx.f) + at(tx.b, ty.a) * tx.f;
        const double bottom = at(tx.a, ty.b) * (1 - tx.f) + at(tx.b, ty.b) * tx.f;
        screen[(static_cast<size_t>(y) * screenW + x) * 3 + c] =
            static_cast<uint8_t>(std::lround(top * (1 - ty.f) + bottom * ty.f));
      }
    }
  }
  return screen;
}

// The page pixel a screen pixel's centre falls in, along one side; and the one before it when
// the centre lies exactly on their edge, where a renderer's rounding may take either side.
std::pair<int32_t, int32_t> NearestSample(int32_t d, int32_t pictureSize, int32_t pageSize) {
  const int64_t n = (2 * int64_t{d} + 1) * pageSize, m = 2 * int64_t{pictureSize};
  const auto at = static_cast<int32_t>(n / m);
  return {at, n % m == 0 && at > 0 ? at - 1 : at};
}

// The picture by nearest pixels, sampled at each screen pixel's centre.
std::vector<uint8_t> NearestModel(const std::vector<uint8_t>& page, int32_t screenW,
                                  int32_t screenH, const Placement& place) {
  std::vector<uint8_t> screen(static_cast<size_t>(screenW) * screenH * 3, 0);
  for (int32_t y = std::max(place.y, 0); y < std::min(place.y + place.height, screenH); ++y)
    for (int32_t x = std::max(place.x, 0); x < std::min(place.x + place.width, screenW); ++x) {
      const uint8_t* p = PagePixel(page, NearestSample(x - place.x, place.width, kPageW).first,
                                   NearestSample(y - place.y, place.height, kPageH).first);
      std::copy(p, p + 3, &screen[(static_cast<size_t>(y) * screenW + x) * 3]);
    }
  return screen;
}

// Pixels outside the picture that are not black.
int64_t LitOutside(const std::vector<uint8_t>& shot, int32_t screenW, int32_t screenH,
                   const Placement& place) {
  int64_t lit = 0;
  for (int32_t y = 0; y < screenH; ++y)
    for (int32_t x = 0; x < screenW; ++x) {
      const bool inside =
          x >= place.x && x < place.x + place.width && y >= place.y && y < place.y + place.height;
      const uint8_t* p = &shot[(static_cast<size_t>(y) * screenW + x) * 3];
      if (!inside && (p[0] | p[1] | p[2]) != 0) ++lit;
    }
  return lit;
}

// Screen pixels unlike the nearest model, either side of an edge allowed, black around it.
int64_t UnlikeNearest(const std::vector<uint8_t>& shot, const std::vector<uint8_t>& page,
                      int32_t screenW, int32_t screenH, const Placement& place) {
  int64_t unlike = LitOutside(shot, screenW, screenH, place);
  for (int32_t y = std::max(place.y, 0); y < std::min(place.y + place.height, screenH); ++y)
    for (int32_t x = std::max(place.x, 0); x < std::min(place.x + place.width, screenW); ++x) {
      const uint8_t* p = &shot[(static_cast<size_t>(y) * screenW + x) * 3];
      const auto [x0, x1] = NearestSample(x - place.x, place.width, kPageW);
      const auto [y0, y1] = NearestSample(y - place.y, place.height, kPageH);
      bool found = false;
      for (int32_t py : {y0, y1})
        for (int32_t px : {x0, x1}) found = found || std::equal(p, p + 3, PagePixel(page, px, py));
      unlike += !found;
    }
  return unlike;
}

PixelSets Classify(const std::vector<uint8_t>& page, int32_t screenW, int32_t screenH,
                   const Placement& place) {
  PixelSets sets;
  for (int32_t y = std::max(place.y, 0); y < std::min(place.y + place.height, screenH); ++y) {
    const auto [y0, y1] = Footprint(y - place.y, place.height, kPageH);
    for (int32_t x = std::max(place.x, 0); x < std::min(place.x + place.width, screenW); ++x) {
      const auto [x0, x1] = Footprint(x - place.x, place.width, kPageW);
      const size_t at = (static_cast<size_t>(y) * screenW + x) * 3;
      if (x0 == x1 && y0 == y1) {
        sets.whole.emplace_back(at, PagePixel(page, x0, y0));
        continue;
      }
      int contrast = 0;
      for (int c = 0; c < 3; ++c) {
        int low = 255, high = 0;
        for (int32_t py = y0; py <= y1; ++py)
          for (int32_t px = x0; px <= x1; ++px) {
            low = std::min<int>(low, PagePixel(page, px, py)[c]);
            high = std::max<int>(high, PagePixel(page, px, py)[c]);
          }
        contrast = std::max(contrast, high - low);
      }
      if (contrast >= kStrongEdge) sets.edges.push_back(at);
    }
  }
  return sets;
}

bool WholePixelsMatch(const std::vector<uint8_t>& shot, const PixelSets& sets) {
  return std::all_of(sets.whole.begin(), sets.whole.end(), [&](const auto& w) {
    return std::equal(&shot[w.first], &shot[w.first] + 3, w.second);
  });
}

// The largest difference of one colour channel between two screens, on the edge pixels.
int EdgeError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const PixelSets& sets) {
  int worst = 0;
  for (size_t at : sets.edges)
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a[at + c] - b[at + c]));
  return worst;
}
