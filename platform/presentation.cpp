#include "platform/presentation.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::pair<Scale, std::string_view>, 3> kScaleNames{{
    {Scale::Sharp, "sharp"},
    {Scale::Integer, "integer"},
    {Scale::Nearest, "nearest"},
}};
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
