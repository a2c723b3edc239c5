/*
 * Turns a screen size and a Scale into a rectangle and an enlargement, and converts scalings to
 * and from their names. The name functions share one table indexed by enumerator value, so its
 * order must match Scale. PlacePage's result goes to Filtered with the same Scale, which decides
 * how the enlarged page is drawn.
 */
#include "platform/presentation.h"

#include <algorithm>
#include <array>

#include "platform/backend.h"

namespace {
// By the value of Scale.
constexpr std::array<std::string_view, 3> kScaleNames{"sharp", "integer", "nearest"};

// Rounds towards minus infinity, also for the negative offsets of a page larger than its screen.
int32_t HalfDown(int64_t n) {
  // Plain division would take -3 to -1; subtracting one first gives -4 / 2 = -2.
  return static_cast<int32_t>(n >= 0 ? n / 2 : (n - 1) / 2);
}

// Rounds up for n of at least 0 and positive d: 7 over 3 is 9 / 3 = 3.
int32_t CeilDiv(int64_t n, int64_t d) {
  return static_cast<int32_t>((n + d - 1) / d);
}

}  // namespace

std::span<const std::string_view> ScaleNames() {
  return kScaleNames;
}

std::string_view ScaleName(Scale scale) {
  const auto i = static_cast<size_t>(scale);
  // A negative value wraps to a huge index, so it gives "?" too.
  return i < kScaleNames.size() ? kScaleNames[i] : "?";
}

std::optional<Scale> ScaleNamed(std::string_view name) {
  for (size_t i = 0; i < kScaleNames.size(); ++i)
    if (kScaleNames[i] == name) return static_cast<Scale>(i);
  return std::nullopt;
}

std::string ScaleChoices() {
  std::string text;
  for (size_t i = 0; i < kScaleNames.size(); ++i) {
    if (i > 0) text += i + 1 == kScaleNames.size() ? " or " : ", ";
    text += kScaleNames[i];
  }
  return text;
}

std::string ScaleSynopsis() {
  std::string text;
  for (size_t i = 0; i < kScaleNames.size(); ++i) {
    if (i > 0) text += '|';
    text += kScaleNames[i];
  }
  return text;
}

Placement PlacePage(int32_t screenWidth, int32_t screenHeight, Scale scale) {
  // Negative sizes count as zero; 64 bits keep the crosswise products from overflowing.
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
    // The larger rounded-up ratio makes the page cover both sides; 1 is the floor when the screen
    // is empty.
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
