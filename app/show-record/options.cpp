// show-record's table of options and what each sets; the refusals of options that cannot go
// together.
#include "app/show-record/options.h"

#include <algorithm>
#include <cstdint>

#include "app/show-record/video_formats.h"
#include "show/show_constants.h"
#include "words/cues.h"

namespace {

using Takes = OptionText::Takes;

// Counts are read as uint64_t and stored as int64_t, so this upper bound keeps the casts in
// ReadRecordOption from turning a large value negative.
constexpr uint64_t kLargestCount = INT64_MAX;

// Builds the help text of --video from the table VideoFormats() returns, one line a format, so a
// format added to that table appears in the help without a change here.
std::string VideoText() {
  std::string text = "also write the show as a video file, in the format its extension names:";
  for (const VideoFormat& f : VideoFormats()) {
    text += "\n        ";
    text += f.extension;
    // Pads the extension to a column of seven: one of 4 characters gets 3 spaces, one of 6 or more
    // gets a single space. The cap at 6 keeps the unsigned subtraction from wrapping round and
    // leaves at least one space before the description.
    text += std::string(7 - std::min<size_t>(f.extension.size(), 6), ' ');
    text += f.says;
  }
  return text;
}

}  // namespace

const CommandSyntax& RecordSyntax() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The option names must match those tested in ReadRecordOption and ParseRecordLine: one
  // listed here with no branch there would be accepted and set nothing.
  static const CommandSyntax syntax{
      "show-record",
      {"--out DIR [--video FILE [--quality Q]] [--subtitles FILE] [options]",
       "--video FILE [--size WxH] [--scale " + ScaleSynopsis() + "] [options]",
       "--subtitles FILE [options]", "--schedule", "--help | --version"},
      "The show run off screen on a simulated clock: each presented page written as a bitmap "
      "file,\nevery call into the platform to DIR/trace.txt, and the show as a video on request. "
      "Each "
      "file\nis written whole under its name or not at all; SIGINT, SIGTERM or SIGHUP stops the "
      "run at its\nnext frame with what it wrote whole, then ends it by that signal.",
      {
          {"--out", Takes::Value, "DIR",
           "write frame-000.bmp ... and trace.txt into DIR, made when missing (not its parents); "
           "the\n      frames, trace and temporary files of an earlier run there are removed, "
           "nothing else"},
          {"--video", Takes::Value, "FILE", VideoText()},
          {"--subtitles", Takes::Value, "FILE",
           "also write the captions' words as cues timed as the video's frames, to FILE.vtt "
           "(WebVTT)\n      or FILE.srt (SubRip); a video carries the same cues as its subtitle "
           "track"},
          {"--quality", Takes::Value, "Q",
           "the video's quality, 1 (the smallest file) to 100 (the best picture); 70 by "
           "default"},
          {"--size", Takes::Value, "WxH",
           "the video's frame, WxH pixels or " + VideoSizeNames() +
               ", the page placed on it as a\n      full screen of that size shows it, black "
               "around it (640x480, the page itself, by default)"},
          {"--scale", Takes::Value, ScaleSynopsis(),
           "how the page fills --size's frame: " + ScaleChoices() + " (" +
               std::string(ScaleName(Presentation{}.scale)) + " by default)"},
          {"--assets", Takes::Value, "DIR",
           "read " + std::string(show::kBackgroundFile) + ", " +
               std::string(show::kCaptionSheetFile) + " and " + std::string(show::kCaptionsFile) +
               " from DIR instead of beside the program"},
          {"--escape-at", Takes::Value, "N",
           "Escape is down from the N-th poll on, counted from 1"},
          {"--clock-start", Takes::Value, "T",
           "the simulated clock's first reading, 0 to 4294967295 (0 by default)"},
          {"--fail", Takes::Value, "NAME[:K]",
           "make the K-th call (the first by default) of the operation NAME fail"},
          {"--no-frames", Takes::Nothing, "", "write only the trace into --out's DIR"},
          {"--schedule", Takes::Nothing, "", "print what each frame of the show shows, and exit"},
          {"--help", Takes::Nothing, "", "print this help and exit"},
          {"--version", Takes::Nothing, "", "print the version and exit"},
      },
      {}};
  return syntax;
}

namespace {

// What one option of a recording sets in `line`; false with the reason when its value is bad.
bool ReadRecordOption(const GivenOption& g, RecordLine& line, std::string& error) {
  // Shared by the numeric options. Each checks its range while the value is still 64 bits wide and
  // only then narrows it to the member's type.
  uint64_t n = 0;
  if (g.Is("--out")) return ReadPath(g, line.out, error);
  if (g.Is("--video")) {
    std::string path;
    // Read into a local first, so that the optional member stays unset when the value is refused;
    // --subtitles and --assets do the same.
    if (!ReadPath(g, path, error)) return false;
    // Apart dereferences VideoFormatOf for this path without testing it again, and relies on this
    // check.
    if (!VideoFormatOf(path)) {
      error = "--video " + path + ": the file must end in " + VideoExtensions();
      return false;
    }
    line.video = path;
  } else if (g.Is("--size")) {
    line.size = ReadVideoSize(*g.value, error);
    if (!line.size) return false;
  } else if (g.Is("--scale")) {
    // ScaleNamed gives no reason of its own, unlike ReadVideoSize above, so the message is made
    // here.
    line.scale = ScaleNamed(*g.value);
    if (!line.scale) {
      error = "--scale takes " + ScaleChoices();
      return false;
    }
  } else if (g.Is("--subtitles")) {
    std::string path;
    if (!ReadPath(g, path, error)) return false;
    if (!words::SubtitleFormatOf(path)) {
      error = "--subtitles " + path + ": the file must end in .vtt or .srt";
      return false;
    }
    line.subtitles = path;
  } else if (g.Is("--quality")) {
    if (!ReadWholeNumber(g, 1, 100, n, error,
                         "--quality takes a whole number from 1 (smallest file) to 100 (best "
                         "picture)"))
      return false;
    line.quality = static_cast<int>(n);
  } else if (g.Is("--assets")) {
    std::string path;
    if (!ReadPath(g, path, error)) return false;
    line.assets = path;
  } else if (g.Is("--escape-at")) {
    // Counting starts at 1, which leaves 0, the member's default, for a line without this option.
    if (!ReadWholeNumber(g, 1, kLargestCount, n, error)) return false;
    line.escapeAt = static_cast<int64_t>(n);
  } else if (g.Is("--clock-start")) {
    if (!ReadWholeNumber(g, 0, UINT32_MAX, n, error)) return false;
    line.clockStart = static_cast<uint32_t>(n);
  } else if (g.Is("--fail")) {
    const std::string_view value = *g.value;
    const size_t colon = value.find(':');
    // Without a colon, find gives npos and substr takes the whole value as the name. With "NAME:3"
    // the name ends before the colon and the count is read from the "3" after it.
    const std::string name(value.substr(0, colon));
    const std::optional<Op> op = OpNamed(name);
    // The empty case is tested first because Describe needs a real operation. One that reports no
    // status is refused as well, with the same message as an unknown name.
    if (!op || !Describe(*op).reportsStatus) {
      error = "--fail names no operation that can fail: " + name;
      return false;
    }
    // The first call is the one to fail unless a count after the colon replaces the 1 below.
    line.fail = CallLog::Failing{*op, 1};
    if (colon != std::string_view::npos) {
      if (!ReadWholeNumber(value.substr(colon + 1), 1, kLargestCount, n)) {
        error = "--fail NAME:K takes a whole number K from 1 to " + std::to_string(kLargestCount);
        return false;
      }
      line.fail->atCall = static_cast<int64_t>(n);
    }
  } else if (g.Is("--no-frames")) {
    line.frames = false;
  }
  return true;
}

// The refusal of options that cannot go together in a recording, or empty.
std::string Apart(const RecordLine& line, bool quality) {
  // `quality` says whether the option was given; line.quality cannot tell, since it holds 70 by
  // default and --quality 70 sets the same number.
  if (quality && !line.video) return "--quality goes with --video";
  // This must come before the size check below, which dereferences line.video. Through the next
  // test, --scale needs --video too.
  if (line.size && !line.video) return "--size goes with --video";
  if (line.scale && !line.size) return "--scale goes with --size";
  if (line.size) {
    const std::string refusal = VideoSizeRefusal(*line.size, *VideoFormatOf(*line.video));
    if (!refusal.empty()) return refusal;
  }
  // Tested before the general demand for an output, so that --no-frames alone is answered with the
  // option it lacks. It is also refused beside --video when --out is absent.
  if (!line.frames && line.out.empty()) return "--no-frames goes with --out";
  if (line.out.empty() && !line.video && !line.subtitles)
    return "--out DIR, --video FILE or --subtitles FILE is required";
  return "";
}

}  // namespace

// Values are checked one by one in the loop, and combinations only after it, so the order of
// options on the command line does not matter to Apart.
std::optional<RecordLine> ParseRecordLine(int argc, const char* const* argv, std::string& error) {
  const auto given = ReadOptions(RecordSyntax(), argc, argv, error);
  if (!given) return std::nullopt;
  RecordLine line;
  bool quality = false, schedule = false;
  size_t others = 0;  // options besides --schedule, --help and --version
  for (const GivenOption& g : given->options) {
    if (g.Is("--help") || g.Is("--version") || g.Is("--schedule")) {
      // --schedule gives way to --help or --version on either side of it: after --schedule --help
      // the action is Help, and after --help --schedule it stays Help.
      if (g.Is("--schedule")) schedule = true;
      // The first of --help and --version asked for is the one done.
      if (line.action == RecordLine::Action::Record || line.action == RecordLine::Action::Schedule)
        line.action = g.Is("--help")      ? RecordLine::Action::Help
                      : g.Is("--version") ? RecordLine::Action::Version
                                          : RecordLine::Action::Schedule;
      continue;
    }
    ++others;
    quality = quality || g.Is("--quality");
    // A bad value refuses the whole line even when --help is on it, before or after: --help
    // --quality 0 ends in the error, not the help.
    if (!ReadRecordOption(g, line, error)) return std::nullopt;
  }
  // Help and version skip the checks of combinations, so --help --quality 50 prints the help
  // although there is no --video.
  if (line.action == RecordLine::Action::Help || line.action == RecordLine::Action::Version)
    return line;
  // Apart is not asked about a schedule, because it would demand an output. Any option counted in
  // `others` is refused instead: --schedule --no-frames makes it 1.
  const std::string apart = !schedule    ? Apart(line, quality)
                            : others > 0 ? "--schedule goes with no other option"
                                         : "";
  if (!apart.empty()) {
    error = apart;
    return std::nullopt;
  }
  return line;
}
