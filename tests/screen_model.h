// The screen tests' models: what each way of scaling shows of a page on a screen, computed from
// the recorded frame alone (its red, green and blue bytes, the page's size), and the judgements
// of a screenshot against them. Shared by the screen tests of SDL's tavren and of tavren.exe
// under Wine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/presentation.h"

// A page's pixel, red, green and blue.
const uint8_t* PagePixel(const std::vector<uint8_t>& page, int32_t x, int32_t y);
// The page pixels a screen pixel of the picture covers, along one side: first and last.
std::pair<int32_t, int32_t> Footprint(int32_t d, int32_t pictureSize, int32_t pageSize);
// The picture drawn from the page enlarged `multiple` times by a linear filter whose samples
// sit at pixel centres, edges clamped: a plain linear picture at 1, sharp at its multiple.
std::vector<uint8_t> LinearModel(const std::vector<uint8_t>& page, int32_t screenW, int32_t screenH,
                                 const Placement& place, int32_t multiple);
// The page pixel a screen pixel's centre falls in, along one side; and the one before it when
// the centre lies exactly on their edge, where a renderer's rounding may take either side.
std::pair<int32_t, int32_t> NearestSample(int32_t d, int32_t pictureSize, int32_t pageSize);
// The picture by nearest pixels, sampled at each screen pixel's centre.
std::vector<uint8_t> NearestModel(const std::vector<uint8_t>& page, int32_t screenW,
                                  int32_t screenH, const Placement& place);
// Pixels outside the picture that are not black.
int64_t LitOutside(const std::vector<uint8_t>& shot, int32_t screenW, int32_t screenH,
                   const Placement& place);
// Screen pixels unlike the nearest model, either side of an edge allowed, black around it.
int64_t UnlikeNearest(const std::vector<uint8_t>& shot, const std::vector<uint8_t>& page,
                      int32_t screenW, int32_t screenH, const Placement& place);

// Screen pixels of the picture that lie within one page pixel, and those that straddle an
// edge between page pixels whose colours differ by at least `kStrongEdge` in some channel.
constexpr int kStrongEdge = 40;
struct PixelSets {
  std::vector<std::pair<size_t, const uint8_t*>> whole;  // screen offset, its page pixel
  std::vector<size_t> edges;
};
PixelSets Classify(const std::vector<uint8_t>& page, int32_t screenW, int32_t screenH,
                   const Placement& place);
bool WholePixelsMatch(const std::vector<uint8_t>& shot, const PixelSets& sets);
// The largest difference of one colour channel between two screens, on the edge pixels.
int EdgeError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const PixelSets& sets);
