// The show program's command line. The options belong to the host program: they only say what
// to print or how to present the page. With none, the show plays as it always has.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/presentation.h"

struct CommandLine {
  enum class Action { Play, Help, Version };
  Action action = Action::Play;
  Presentation presentation;
  // --assets: the folder the art is read from instead of the program's own; empty: its own.
  std::string assets;
};

// One option as --help and the manual page describe it.
struct OptionText {
  std::string_view flag;   // "--window"
  std::string_view value;  // "[N]", or empty
  std::string_view text;   // one line
};
std::span<const OptionText> OptionTexts();

std::string_view ProgramVersion();
std::string Usage(std::string_view program);
std::string Help(std::string_view program);

// Reads argv[1..argc-1]; on a bad option or value returns nothing and says why in `error`.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error);
