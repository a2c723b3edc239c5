// The captions' words as cues, timed by the frames they show in, and the two subtitle files
// written of them: what show-record's subtitle file, its videos' tracks and the page's saved
// video all say. Plain code on the frames' times and bands, with no dependency.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace words {

// A caption's words from the start of the first frame in which its band shows to the end of the
// last such frame, in milliseconds of the video's own time stamps.
struct Cue {
  int32_t band;
  int64_t startMs, endMs;
  std::string text;
  friend bool operator==(const Cue&, const Cue&) = default;
};

// Turns the frames, as they are shown one after another, into cues; a band without words has
// none. `lines` are a band's each, band 1 first (as ReadLines gives them).
class CueTimer {
 public:
  explicit CueTimer(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  // A frame showing band `band` (0 for none), from `startMs` for `durationMs`: the cue that
  // ended as it began, if one did.
  std::optional<Cue> Frame(int32_t band, int64_t startMs, int64_t durationMs);
  // After the last frame, however the run ended: the cue still showing, if one is.
  std::optional<Cue> Finish();

 private:
  std::vector<std::string> lines_;
  std::optional<Cue> open_;
};

// The subtitle files written, by their extension (in any case).
enum class SubtitleFormat { WebVtt, Srt };
std::optional<SubtitleFormat> SubtitleFormatOf(std::string_view path);

// One cue as the file has it, its number `number` (from 1) and a blank line after it; the
// WebVTT file's header before its first.
std::string CueText(SubtitleFormat format, size_t number, const Cue& cue);
std::string SubtitleHeader(SubtitleFormat format);
// A whole subtitle file of `cues`.
std::string SubtitleFileText(SubtitleFormat format, const std::vector<Cue>& cues);
// A cue's words as WebVTT's cue text takes them: "&", "<" and ">" as character references, so
// that no caption reads as a tag or as the "-->" of a cue's times.
std::string WebVttCueText(std::string_view text);

}  // namespace words
