#include "platform/presentation.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/backend.h"

namespace {
constexpr std::array<std::pair<Scale, std::string_view>, 3> kScaleNames{{
    {Scale::Sharp, "sharp"},
    {Scale::Integer, "integer"},
    {Scale::Nearest, "nearest"},
}};

// Rounds towards minus infinity, also for the negative offsets of a page larger than its screen.
int32_t HalfDown(int64_t n) {
  return static_cast<int32_t>(n >= 0 ? n / 2 : (n - 1) / 2);
}

int32_t CeilDiv(int64_t n, int64_t d) {
  return static_cast<int32_t>((n + d - 1) / d);
}

}  // namespace

std::string_view ScaleName(Scale scale) {
  for (const auto& [s, name] : kScaleNames)
    if (s == scale) return name;
  return "?";
}

std::optional<Scale> ScaleNamed(std::string_view name) {
  for (const auto& [s, n] : kScaleNames)
    if (n == name) return s;
  return std::nullopt;
}

Placement PlacePage(int32_t screenWidth, int32_t screenHeight, Scale scale) {
  const int64_t sw = std::max(screenWidth, 0), sh = std::max(screenHeight, 0);
  int64_t w = 0, h = 0;
  int32_t multiple = 1;
  if (scale == Scale::Integer) {
    multiple = static_cast<int32_t>(
        std::max<int64_t>(1, std::min(sw / kDisplayWidth, sh / kDisplayHeight)));
    w = int64_t{kDisplayWidth} * multiple;
    h = int64_t{kDisplayHeight} * multiple;
  } else {
    // Compared crosswise, so that a screen of exactly 4:3 is filled whole.
    if (sw * kDisplayHeight >= sh * kDisplayWidth) {
      h = sh;
      w = sh * kDisplayWidth / kDisplayHeight;
    } else {
      w = sw;
      h = sw * kDisplayHeight / kDisplayWidth;
    }
    if (scale == Scale::Sharp)
      multiple = std::max({1, CeilDiv(w, kDisplayWidth), CeilDiv(h, kDisplayHeight)});
  }
  return Placement{HalfDown(sw - w), HalfDown(sh - h), static_cast<int32_t>(w),
                   static_cast<int32_t>(h), multiple};
}

bool Filtered(const Placement& place, Scale scale) {
  const bool whole = place.width == kDisplayWidth * place.multiple &&
                     place.height == kDisplayHeight * place.multiple;
  return scale == Scale::Sharp && !whole;
}
