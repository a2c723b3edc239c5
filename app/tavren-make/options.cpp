// tavren-make's table of options and what each sets; the refusals of lines it cannot follow.
#include "app/tavren-make/options.h"

namespace {

using Takes = OptionText::Takes;

// The result starts with a space, so it is joined straight onto a description: "a font file" +
// Default("x") reads "a font file (x by default)".
std::string Default(std::string_view value) {
  return " (" + std::string(value) + " by default)";
}

}  // namespace

// The one table behind parsing, the usage line and --help. A flag added here also needs its own
// branch in ParseMakeLine, whose last branch takes whatever is left for a colour and stores it in
// bars.
const CommandSyntax& MakeSyntax() {
  // Built on the first call and kept until the program ends, so the reference returned stays
  // valid. Limits and defaults are spliced in from the constants that ParseMakeLine and MakeLine
  // use, which keeps the help in step with them.
  static const CommandSyntax syntax{
      "tavren-make",
      {"PICTURE CAPTIONS.txt --out DIR [options]",
       "PICTURE CAPTIONS.txt --preview FILE.png [options]", "--check DIR", "--help | --version"},
      "Makes a show's art from a picture and a file of captions: the background " +
          std::string(show::kBackgroundFile) + "\nand the caption sheet " +
          std::string(show::kCaptionSheetFile) + " in DIR, for tavren --assets DIR.",
      {
          {"--out", Takes::Value, "DIR",
           "where the two files and the lines' words (captions.txt) go, made if missing; the art "
           "there\n      is replaced"},
          {"--font", Takes::Value, "NAME|FILE",
           "a fontconfig name or a font file" +
               Default(std::string(make::kDefaultFamily) + ":bold")},
          {"--size", Takes::Value, "PX",
           "the letters' size in pixels, " + std::to_string(make::kSmallestSize) + " to " +
               std::to_string(make::kLargestSize) + Default(std::to_string(make::kDefaultSize)) +
               ", the most: every line is set\n      at the largest size at which all fit, "
               "down to " +
               std::to_string(make::kSmallestSize)},
          {"--size-each-line", Takes::Nothing, "",
           "size each line on its own instead, the largest at which it fits alone"},
          {"--ink", Takes::Value, "#RRGGBB",
           "the letters' colour" + Default(make::ColourText(make::kDefaultInk))},
          {"--outline", Takes::Value, "#RRGGBB",
           "the colour of their rim" + Default(make::ColourText(make::kDefaultOutline))},
          {"--backing", Takes::Value, "auto|none|#RRGGBB",
           "what is laid behind the letters: auto, a halo as strong as the picture needs for\n"
           "      " +
               make::ContrastText(make::kLegibleContrast) +
               " (the default); none; or a halo of that colour"},
          {"--fit", Takes::Value, "cover|contain",
           "cover: the middle of the picture fills the screen (the default); contain: the\n"
           "      whole picture, with bars"},
          {"--bars", Takes::Value, "#RRGGBB",
           "the bars' colour, and what transparency is laid on" +
               Default(make::ColourText(make::kDefaultBars))},
          {"--preview", Takes::Value, "FILE.png",
           "write the screen as the show will show the first caption at full weight, as a\n"
           "      PNG, before any art (which --out is then not needed for)"},
          {"--positions", Takes::Nothing, "",
           "also print where each band's first and last characters lie"},
          {"--check", Takes::Value, "DIR",
           "check the art in DIR: sizes, pure white, empty bands, fringes"},
          {"--help", Takes::Nothing, "", "print this help and exit"},
          {"--version", Takes::Nothing, "", "print the version and exit"},
      },
      {{"PICTURE", "PNG, JPEG, WebP, GIF (its first frame) or BMP"},
       {"CAPTIONS.txt", "UTF-8, one caption a line, at most " + std::to_string(show::kBands)}}};
  return syntax;
}

// Works in two steps: the loop stores and validates each value while settling the action, then the
// action decides which combinations are allowed. A bad value is refused even beside --help: "--fit
// wide --help" ends with the --fit error.
std::optional<MakeLine> ParseMakeLine(int argc, const char* const* argv, std::string& error) {
  const auto given = ReadOptions(MakeSyntax(), argc, argv, error);
  if (!given) return std::nullopt;
  MakeLine line;
  // Plain words count too, so "--check DIR picture.png" is refused below.
  bool others = !given->words.empty();  // besides --check, --help and --version
  for (const GivenOption& g : given->options) {
    uint64_t n = 0;
    if (g.Is("--help") || g.Is("--version")) {
      // The first of the two asked for is the one done.
      if (line.action == MakeLine::Action::Make || line.action == MakeLine::Action::Check)
        line.action = g.Is("--help") ? MakeLine::Action::Help : MakeLine::Action::Version;
      // Leaves `others` as it was, since these two flags are no part of making art.
      continue;
    }
    if (g.Is("--check")) {
      if (!ReadPath(g, line.check, error)) return std::nullopt;
      // Only the default action gives way, so a help or version request made earlier stands. With
      // the test above, "--help --check DIR" and "--check DIR --help" both end as Help.
      if (line.action == MakeLine::Action::Make) line.action = MakeLine::Action::Check;
      continue;
    }
    // Set for the flag's presence, not its value: "--check DIR --fit cover" is refused although
    // cover is the default.
    others = true;
    if (g.Is("--out")) {
      if (!ReadPath(g, line.out, error)) return std::nullopt;
    } else if (g.Is("--preview")) {
      if (!ReadPath(g, line.preview, error)) return std::nullopt;
    } else if (g.Is("--font")) {
      if (!ReadPath(g, line.font, error)) return std::nullopt;
    } else if (g.Is("--size")) {
      // The range is checked on the 64-bit n, before it is narrowed to the 32-bit size.
      if (!ReadWholeNumber(g, make::kSmallestSize, make::kLargestSize, n, error,
                           "--size takes a whole number of pixels from " +
                               std::to_string(make::kSmallestSize) + " to " +
                               std::to_string(make::kLargestSize)))
        return std::nullopt;
      line.size = static_cast<int32_t>(n);
    } else if (g.Is("--fit")) {
      // The match is exact, so "Cover" is refused. Once past this test the value can only be one
      // of the two words, which lets a single comparison choose below.
      if (*g.value != "cover" && *g.value != "contain") {
        error = "--fit takes cover or contain";
        return std::nullopt;
      }
      line.fit = *g.value == "cover" ? make::Fit::Cover : make::Fit::Contain;
    } else if (g.Is("--backing")) {
      if (*g.value == "auto" || *g.value == "none") {
        // Only the kind changes; the colour member keeps what it held.
        line.backing.kind =
            *g.value == "auto" ? make::Backing::Kind::Auto : make::Backing::Kind::None;
      } else if (const auto colour = make::ParseColour(*g.value)) {
        line.backing = {make::Backing::Kind::Colour, *colour};
      } else {
        error = "--backing takes auto, none or a colour as #RRGGBB, not " + std::string(*g.value);
        return std::nullopt;
      }
    } else if (g.Is("--size-each-line")) {
      line.sizing = make::Sizing::EachLine;
    } else if (g.Is("--positions")) {
      line.positions = true;
    } else {
      // Ink, outline and bars share this branch, and the flag's own name goes into the message to
      // tell them apart.
      const auto colour = make::ParseColour(*g.value);
      if (!colour) {
        error = std::string(g.option->flag) + " takes a colour as #RRGGBB, not " +
                std::string(*g.value);
        return std::nullopt;
      }
      (g.Is("--ink") ? line.ink : g.Is("--outline") ? line.outline : line.bars) = *colour;
    }
  }
  // Returned before the checks for missing words, so --help works alone; other options given with
  // it have no effect.
  if (line.action == MakeLine::Action::Help || line.action == MakeLine::Action::Version)
    return line;
  if (line.action == MakeLine::Action::Check) {
    if (others) {
      error = "--check DIR takes nothing else";
      return std::nullopt;
    }
    return line;
  }
  if (given->words.size() < 2) {
    error = "a PICTURE and a CAPTIONS.txt are needed";
    return std::nullopt;
  }
  // Order alone tells the two words apart: picture first, captions second.
  line.picture = given->words[0];
  line.captions = given->words[1];
  // Either destination is enough. With --preview alone, out stays empty and Make skips writing the
  // art.
  if (line.out.empty() && line.preview.empty()) {
    error = "--out DIR is required";
    return std::nullopt;
  }
  return line;
}
