// tavren-make's command line, read by the programs' one reader (app/options.h).
#pragma once

#include <optional>
#include <string>

#include "app/options.h"
#include "make/art.h"

struct MakeLine {
  enum class Action { Make, Check, Help, Version };
  Action action = Action::Make;
  std::string picture, captions, out;
  std::string check;    // --check's folder
  std::string preview;  // --preview's file, or empty
  std::string font = std::string(make::kDefaultFamily) + ":bold";
  int32_t size = make::kDefaultSize;
  make::Rgb ink = make::kDefaultInk, outline = make::kDefaultOutline, bars = make::kDefaultBars;
  make::Fit fit = make::Fit::Cover;
  make::Backing backing;
  make::Sizing sizing = make::Sizing::OneSize;
  bool positions = false;
  friend bool operator==(const MakeLine&, const MakeLine&) = default;
};

const CommandSyntax& MakeSyntax();

// Nothing, with the reason in `error`, on a bad option or value, a missing word or options that
// cannot go together.
std::optional<MakeLine> ParseMakeLine(int argc, const char* const* argv, std::string& error);
