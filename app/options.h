// The programs' command lines: one reader over a table of each program's options, the usage and
// the help made from the same table, and tavren's own line. Only the entry points use it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/presentation.h"

// One option as the reader takes it and as --help and the manual page describe it.
struct OptionText {
  enum class Takes { Nothing, Value, OptionalValue };
  std::string_view flag;  // "--window"
  Takes takes = Takes::Nothing;
  std::string value;  // "N" as the help shows it, "[N]" when it may be left out; empty: none
  std::string text;   // one line
};

// A word given apart from the options (a file to read), as --help describes it.
struct WordText {
  std::string_view name;  // "PICTURE"
  std::string text;       // one line
};

// A program's whole command line: its synopses (empty: made from the options), a paragraph on
// what it does, its options, and the words it takes besides them (at most one of each).
struct CommandSyntax {
  std::string_view program;
  std::vector<std::string> synopses;  // each after "usage: PROGRAM "
  std::string description;
  std::vector<OptionText> options;
  std::vector<WordText> words;
};

// One option as given: its table entry and its value, when it took one.
struct GivenOption {
  const OptionText* option;
  std::optional<std::string_view> value;
  bool Is(std::string_view flag) const { return option->flag == flag; }
};

// A command line as given: its options in their order, and its words.
struct GivenLine {
  std::vector<GivenOption> options;
  std::vector<std::string_view> words;
};

// Reads argv[1..argc-1] against `syntax`: `--opt V` and `--opt=V` alike. A detached value may
// not begin with "--", so that a forgotten value never swallows the next option; "--" ends the
// options, so that every argument after it is a word, even one beginning with "-". Nothing with
// the reason in `error` for an unknown option, a word more than the syntax takes, a missing
// value or a value given to an option that takes none.
std::optional<GivenLine> ReadOptions(const CommandSyntax& syntax, int argc, const char* const* argv,
                                     std::string& error);

// A whole number in [low, high] written in decimal digits alone: no sign, no space, no leading
// "+" or "-" (so "-0" too is refused).
bool ReadWholeNumber(std::string_view text, uint64_t low, uint64_t high, uint64_t& value);
// The same for the value of `given`, with the refusal "--flag takes a whole number from L to H"
// (or `refusal`, when given) in `error`.
bool ReadWholeNumber(const GivenOption& given, uint64_t low, uint64_t high, uint64_t& value,
                     std::string& error, std::string_view refusal = {});
// A path that names something: empty is refused, by the option's name.
bool ReadPath(const GivenOption& given, std::string& path, std::string& error);

std::string_view ProgramVersion();
std::string Usage(const CommandSyntax& syntax);
std::string Help(const CommandSyntax& syntax);

// tavren's line.
struct CommandLine {
  enum class Action { Play, Help, Version };
  Action action = Action::Play;
  Presentation presentation;
  // --assets: the folder the art is read from instead of the program's own; empty: its own.
  std::string assets;
  // --captions: each caption's words on standard output as it shows.
  bool captions = false;
  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

const CommandSyntax& ShowSyntax();
std::span<const OptionText> OptionTexts();  // ShowSyntax()'s options
std::string Usage(std::string_view program);
std::string Help(std::string_view program);

// Nothing, with the reason in `error`, on a bad option or value.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error);
