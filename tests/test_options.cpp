// The show program's command line: what each option sets, and each way of getting one wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "app/options.h"

namespace {

struct Parsed {
  bool ok;
  CommandLine line;
  std::string error;
};

Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tavren");
  Parsed p{};
  const auto line = ParseCommandLine(static_cast<int>(args.size()), args.data(), p.error);
  p.ok = line.has_value();
  if (line) p.line = *line;
  return p;
}

struct Good {
  std::vector<const char*> args;
  CommandLine::Action action;
  Scale scale;
  int window, display;
};

TEST(Options, EachOptionSetsItsPart) {
  using A = CommandLine::Action;
  const std::vector<Good> cases = {
      {{}, A::Play, Scale::Sharp, 0, 0},
      {{"--scale", "integer"}, A::Play, Scale::Integer, 0, 0},
      {{"--scale=nearest"}, A::Play, Scale::Nearest, 0, 0},
      {{"--scale", "sharp", "--display", "1"}, A::Play, Scale::Sharp, 0, 1},
      {{"--window"}, A::Play, Scale::Sharp, 1, 0},
      {{"--window", "3"}, A::Play, Scale::Sharp, 3, 0},
      {{"--window=2", "--scale", "integer"}, A::Play, Scale::Integer, 2, 0},
      {{"--window", "--scale", "nearest"}, A::Play, Scale::Nearest, 1, 0},
      {{"--display=0"}, A::Play, Scale::Sharp, 0, 0},
      {{"--help"}, A::Help, Scale::Sharp, 0, 0},
      {{"--version", "--help"}, A::Version, Scale::Sharp, 0, 0},
      {{"--scale", "integer", "--version"}, A::Version, Scale::Integer, 0, 0},
  };
  for (const Good& c : cases) {
    const Parsed p = Parse(c.args);
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    ASSERT_TRUE(p.ok) << shown << ": " << p.error;
    EXPECT_EQ(p.line.action, c.action) << shown;
    EXPECT_EQ(p.line.presentation.scale, c.scale) << shown;
    EXPECT_EQ(p.line.presentation.window, c.window) << shown;
    EXPECT_EQ(p.line.presentation.display, c.display) << shown;
  }
}

TEST(Options, AssetsNamesTheArtsFolderAndOnlyThen) {
  EXPECT_EQ(Parse({}).line.assets, "");
  EXPECT_EQ(Parse({"--assets", "my show/"}).line.assets, "my show/");
  EXPECT_EQ(Parse({"--window", "--assets=../art"}).line.assets, "../art");
}

TEST(Options, BadOptionsAndValuesSayWhatIsWrong) {
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-h"}, "unknown option -h"},
      {{"picture.bmp"}, "unknown option picture.bmp"},
      {{"--scale"}, "--scale takes sharp, integer or nearest"},
      {{"--scale", "blurry"}, "--scale takes sharp, integer or nearest"},
      {{"--scale="}, "--scale takes sharp, integer or nearest"},
      {{"--window", "0"}, "--window takes a whole number from 1 to 64"},
      {{"--window=2x"}, "--window takes a whole number from 1 to 64"},
      {{"--window", "65"}, "--window takes a whole number from 1 to 64"},
      {{"--window", "big"}, "--window takes a whole number from 1 to 64"},
      {{"--display"}, "--display takes a monitor's number, counted from 0"},
      {{"--display", "-1"}, "--display takes a monitor's number, counted from 0"},
      {{"--display", "99999999999"}, "--display takes a monitor's number, counted from 0"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--assets"}, "--assets takes a folder"},
      {{"--assets="}, "--assets takes a folder"},
  };
  for (const auto& [args, error] : cases) {
    const Parsed p = Parse(args);
    EXPECT_FALSE(p.ok) << args[0];
    EXPECT_EQ(p.error, error) << args[0];
  }
}

TEST(Options, HelpListsEveryOptionAndTheUsage) {
  const std::string help = Help("tavren");
  EXPECT_EQ(help.rfind(Usage("tavren") + "\n", 0), 0u) << help;
  for (const OptionText& o : OptionTexts()) {
    EXPECT_NE(help.find("  " + std::string(o.flag)), std::string::npos) << o.flag;
    EXPECT_NE(help.find(std::string(o.text)), std::string::npos) << o.flag;
  }
}

// The manual page's text of a line, its font changes and escaped hyphens undone.
std::string Plain(std::string line) {
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"})
    for (size_t at; (at = line.find(font)) != std::string::npos;) line.erase(at, 3);
  for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
  return line;
}

TEST(Options, ManualPageDocumentsEveryOptionAndNoOther) {
  std::ifstream file(MANUAL_PAGE);
  ASSERT_TRUE(file) << MANUAL_PAGE;
  // Each option is a tagged paragraph of the OPTIONS section: ".TP", then the option as --help
  // shows it.
  std::vector<std::string> documented;
  bool inOptions = false;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    if (inOptions && line == ".TP" && std::getline(file, line)) documented.push_back(Plain(line));
  }
  std::vector<std::string> options;
  for (const OptionText& o : OptionTexts())
    options.push_back(std::string(o.flag) + (o.value.empty() ? "" : " ") + std::string(o.value));
  std::sort(documented.begin(), documented.end());
  std::sort(options.begin(), options.end());
  EXPECT_EQ(documented, options);
}

}  // namespace
