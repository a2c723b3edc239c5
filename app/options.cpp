// The one command-line reader of the programs, and tavren's table of options.
#include "app/options.h"

#include <charconv>

#include "platform/backend.h"
#include "show/show_constants.h"

namespace {

using Takes = OptionText::Takes;

// Matches the whole flag, so an abbreviation finds nothing. The pointer goes into `syntax.options`
// and is good only while that table lives unchanged.
const OptionText* Find(const CommandSyntax& syntax, std::string_view flag) {
  for (const OptionText& o : syntax.options)
    if (o.flag == flag) return &o;
  return nullptr;
}

// "--window [N]": the option and its value, as the usage and the help show it.
void AppendSynopsis(std::string& text, const OptionText& o) {
  text += o.flag;
  if (!o.value.empty()) {
    text += ' ';
    text += o.value;
  }
}

}  // namespace

// The result borrows rather than copies: options point into `syntax`, and words and values view
// the text of `argv`, so both must outlive it.
std::optional<GivenLine> ReadOptions(const CommandSyntax& syntax, int argc, const char* const* argv,
                                     std::string& error) {
  GivenLine given;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Just the first "--" is dropped as the separator; a second one is a word like any other.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" counts as a word, while "-x" goes on to be refused as an unknown option.
    if (optionsEnded || !arg.starts_with("-") || arg == "-") {
      if (given.words.size() < syntax.words.size()) {
        given.words.push_back(arg);
        continue;
      }
      error = "stray word \"" + std::string(arg) + "\": ";
      // With no words in the syntax, as for tavren, `tavren 2` ends here: a bare argument not
      // taken as an option's value can only be a mistake.
      if (syntax.words.empty()) {
        error += "every option begins with --";
      } else {
        for (const WordText& w : syntax.words) {
          error += w.name;
          error += ' ';
        }
        error += syntax.words.size() == 1 ? "is given already" : "are given already";
      }
      return std::nullopt;
    }
    std::optional<std::string_view> attached;
    // Only the first "=" parts flag from value, so "--assets=a=b" gives "a=b". "--assets="
    // attaches an empty value, which counts as given and does not draw in the next argument.
    if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      attached = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const OptionText* option = arg.starts_with("--") ? Find(syntax, arg) : nullptr;
    if (option == nullptr) {
      error = "unknown option " + std::string(arg);
      return std::nullopt;
    }
    const std::string flag(option->flag);
    // Only a leading "--" bars the next argument from being a value: "-1" may be one, and the
    // separator "--" may not.
    const bool nextIsValue = i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--");
    std::optional<std::string_view> value = attached;
    switch (option->takes) {
      case Takes::Nothing:
        if (attached) {
          error = flag + " takes no value";
          return std::nullopt;
        }
        break;
      case Takes::Value:
        // An attached value wins; otherwise the next argument is consumed by advancing `i`, so
        // that the loop does not read it again as a word.
        if (!value && nextIsValue) value = argv[++i];
        if (!value) {
          error = flag + " needs a value: " + flag + " " + option->value;
          return std::nullopt;
        }
        break;
      case Takes::OptionalValue:
        // The next argument is taken whatever it holds: in "--window foo" the value is "foo", left
        // for the option's own check to refuse, and not a separate word.
        if (!value && nextIsValue) value = argv[++i];
        break;
    }
    given.options.push_back(GivenOption{option, value});
  }
  return given;
}

bool ReadWholeNumber(std::string_view text, uint64_t low, uint64_t high, uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // A number too large for 64 bits comes back as an error in `ec`, not as a wrapped value. Both
  // bounds are inclusive, and `value` is left untouched on every refusal.
  if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high) return false;
  value = n;
  return true;
}

bool ReadWholeNumber(const GivenOption& given, uint64_t low, uint64_t high, uint64_t& value,
                     std::string& error, std::string_view refusal) {
  // An option given without a value is refused here too, so a caller whose option may stand alone
  // has to test for the value first.
  if (given.value && ReadWholeNumber(*given.value, low, high, value)) return true;
  if (!refusal.empty()) {
    error = refusal;
  } else {
    error = std::string(given.option->flag) + " takes a whole number from " + std::to_string(low) +
            " to " + std::to_string(high);
  }
  return false;
}

bool ReadPath(const GivenOption& given, std::string& path, std::string& error) {
  if (!given.value || given.value->empty()) {
    error = std::string(given.option->flag) + " takes a path, and an empty one names nothing";
    return false;
  }
  path = *given.value;
  return true;
}

std::string_view ProgramVersion() {
  return TAVREN_VERSION;
}

// Texts are appended piece by piece: concatenating temporaries trips a false overlap warning of
// GCC 12's -Wrestrict at -O3.
std::string Usage(const CommandSyntax& syntax) {
  std::string usage = "usage: ";
  // A program of one form: each option it plays with, then the form every program has.
  std::vector<std::string> synopses = syntax.synopses;
  if (synopses.empty()) {
    std::string all;
    for (const OptionText& o : syntax.options) {
      if (o.flag == "--help" || o.flag == "--version") continue;
      if (!all.empty()) all += ' ';
      all += '[';
      AppendSynopsis(all, o);
      all += ']';
    }
    // The second form names help and version, which the loop above left out of the first.
    synopses = {all, "--help | --version"};
  }
  // As wide as "usage: ", so that the program's name lines up under itself on each further
  // synopsis.
  const std::string indent(usage.size(), ' ');
  for (size_t i = 0; i < synopses.size(); ++i) {
    if (i > 0) {
      usage += '\n';
      usage += indent;
    }
    usage += syntax.program;
    usage += ' ';
    usage += synopses[i];
  }
  return usage;
}

std::string Help(const CommandSyntax& syntax) {
  std::string help = Usage(syntax);
  help += "\n\n";
  help += syntax.description;
  help += "\n\n";
  for (const WordText& w : syntax.words) {
    help += "  ";
    help += w.name;
    help += "\n      ";
    help += w.text;
    help += '\n';
  }
  for (const OptionText& o : syntax.options) {
    help += "  ";
    AppendSynopsis(help, o);
    help += "\n      ";
    help += o.text;
    help += '\n';
  }
  return help;
}

namespace {
constexpr uint64_t kLargestWindow = 64, kLargestDisplay = 255;
}  // namespace

const CommandSyntax& ShowSyntax() {
  // Built on the first call and kept until the program ends, which lets the options found in it,
  // and the span from OptionTexts, be held by pointer.
  static const CommandSyntax syntax = [] {
    const std::string size = std::to_string(kDisplayWidth) + "N x " +
                             std::to_string(kDisplayHeight) + "N pixels (N = 1 by default)";
    return CommandSyntax{
        "tavren",
        {},
        "A full-screen presentation: a picture fades in from black, ten captions follow one "
        "another\nover it, and it fades out. Escape ends it at once.",
        {
            {"--scale", Takes::Value, ScaleSynopsis(),
             "how the page fills a larger screen: " + ScaleChoices() + " (" +
                 std::string(ScaleName(Presentation{}.scale)) + " by default)"},
            {"--window", Takes::OptionalValue, "[N]", "play in an ordinary window of " + size},
            {"--display", Takes::Value, "N", "play full screen on monitor N, counted from 0"},
            {"--assets", Takes::Value, "DIR",
             "play the art in DIR (" + std::string(show::kBackgroundFile) + ", " +
                 std::string(show::kCaptionSheetFile) + ", " + std::string(show::kCaptionsFile) +
                 ") instead of the show's own"},
            {"--captions", Takes::Nothing, "",
             "print each caption's words as it starts to show, and an empty line as it goes"},
            {"--help", Takes::Nothing, "", "print this help and exit"},
            {"--version", Takes::Nothing, "", "print the version and exit"},
        },
        {}};
  }();
  return syntax;
}

std::span<const OptionText> OptionTexts() {
  return ShowSyntax().options;
}

std::string Usage(std::string_view program) {
  // Works on a copy, so the shared table keeps its own program name.
  CommandSyntax syntax = ShowSyntax();
  syntax.program = program;
  return Usage(syntax);
}

std::string Help(std::string_view program) {
  CommandSyntax syntax = ShowSyntax();
  syntax.program = program;
  return Help(syntax);
}

// Options apply in the order given and a later one overrides an earlier: "--window 3 --window"
// ends with a window of 1. Every value is checked even when help was asked for, so "--help
// --window 0" is still an error.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error) {
  const auto given = ReadOptions(ShowSyntax(), argc, argv, error);
  if (!given) return std::nullopt;
  CommandLine line;
  for (const GivenOption& g : given->options) {
    uint64_t n = 0;
    if (g.Is("--help") || g.Is("--version")) {
      // The first of the two asked for is the one done.
      if (line.action == CommandLine::Action::Play)
        line.action = g.Is("--help") ? CommandLine::Action::Help : CommandLine::Action::Version;
    } else if (g.Is("--scale")) {
      // The value can be read without a test because ReadOptions refuses a Takes::Value option
      // that has none.
      const auto scale = ScaleNamed(*g.value);
      if (!scale) {
        error = "--scale takes " + ScaleChoices();
        return std::nullopt;
      }
      line.presentation.scale = *scale;
    } else if (g.Is("--window")) {
      // A bare "--window" means size 1, so the number is read only when a value came with it.
      line.presentation.window = 1;
      if (g.value && !ReadWholeNumber(g, 1, kLargestWindow, n, error)) return std::nullopt;
      if (g.value) line.presentation.window = static_cast<int>(n);
    } else if (g.Is("--display")) {
      if (!ReadWholeNumber(
              g, 0, kLargestDisplay, n, error,
              "--display takes a monitor's number from 0 to " + std::to_string(kLargestDisplay)))
        return std::nullopt;
      line.presentation.display = static_cast<int>(n);
    } else if (g.Is("--assets")) {
      // An empty path has to be refused, since an empty `assets` stands for the show's own art and
      // "--assets=" would pass unnoticed.
      if (!ReadPath(g, line.assets, error)) return std::nullopt;
    } else if (g.Is("--captions")) {
      line.captions = true;
    }
  }
  return line;
}
