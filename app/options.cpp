#include "app/options.h"

#include <array>
#include <charconv>

namespace {

constexpr std::array<OptionText, 6> kOptions{{
    {"--scale", "sharp|integer|nearest",
     "how the page fills a larger screen: sharp (the default), integer or nearest"},
    {"--window", "[N]", "play in an ordinary window of 640N x 480N pixels (N = 1 by default)"},
    {"--display", "N", "play full screen on monitor N, counted from 0"},
    {"--assets", "DIR", "play the art in DIR (tavren1.bmp, tavren2.bmp) instead of the show's own"},
    {"--help", "", "print this help and exit"},
    {"--version", "", "print the version and exit"},
}};

// A whole number within [low, high], and nothing else.
bool ReadCount(std::string_view text, int low, int high, int& value) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high) return false;
  value = n;
  return true;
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

std::span<const OptionText> OptionTexts() {
  return kOptions;
}

std::string_view ProgramVersion() {
  return TAVREN_VERSION;
}

// Texts are appended piece by piece: concatenating temporaries trips a false overlap warning of
// GCC 12's -Wrestrict at -O3.
std::string Usage(std::string_view program) {
  std::string usage = "usage: ";
  usage += program;
  for (const OptionText& o : kOptions) {
    usage += " [";
    AppendSynopsis(usage, o);
    usage += ']';
  }
  return usage;
}

std::string Help(std::string_view program) {
  std::string help = Usage(program);
  help +=
      "\n\nA full-screen presentation: a picture fades in from black, ten captions follow one "
      "another\nover it, and it fades out. Escape ends it at once.\n\n";
  for (const OptionText& o : kOptions) {
    help += "  ";
    AppendSynopsis(help, o);
    help += "\n      ";
    help += o.text;
    help += '\n';
  }
  return help;
}

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error) {
  constexpr int kLargestWindow = 64, kLargestDisplay = 255;
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // --flag=value and --flag value are the same.
    std::optional<std::string_view> attached;
    if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      attached = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    auto next = [&]() -> std::optional<std::string_view> {
      if (attached) return attached;
      if (i + 1 < argc) return std::string_view(argv[++i]);
      return std::nullopt;
    };
    const std::string flag(arg);
    if (arg == "--help" || arg == "--version") {
      if (attached) {
        error = flag + " takes no value";
        return std::nullopt;
      }
      if (line.action == CommandLine::Action::Play)
        line.action = arg == "--help" ? CommandLine::Action::Help : CommandLine::Action::Version;
    } else if (arg == "--scale") {
      const auto value = next();
      const auto scale = value ? ScaleNamed(*value) : std::nullopt;
      if (!scale) {
        error = "--scale takes sharp, integer or nearest";
        return std::nullopt;
      }
      line.presentation.scale = *scale;
    } else if (arg == "--window") {
      // The size is optional: a following word that is not a number is the next option.
      line.presentation.window = 1;
      std::optional<std::string_view> value = attached;
      if (!value && i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("-"))
        value = argv[++i];
      if (value && !ReadCount(*value, 1, kLargestWindow, line.presentation.window)) {
        error = "--window takes a whole number from 1 to " + std::to_string(kLargestWindow);
        return std::nullopt;
      }
    } else if (arg == "--display") {
      const auto value = next();
      if (!value || !ReadCount(*value, 0, kLargestDisplay, line.presentation.display)) {
        error = "--display takes a monitor's number, counted from 0";
        return std::nullopt;
      }
    } else if (arg == "--assets") {
      const auto value = next();
      if (!value || value->empty()) {
        error = "--assets takes a folder";
        return std::nullopt;
      }
      line.assets = std::string(*value);
    } else {
      error = "unknown option " + std::string(argv[i]);
      return std::nullopt;
    }
  }
  return line;
}
