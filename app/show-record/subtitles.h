// The captions' words as cues, timed by the frames they show in: what show-record's subtitle
// file and the subtitle track of its videos both write. Plain code on the frames' times, so
// that a build without FFmpeg's libraries writes the same cues.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/caption_words.h"

// A caption's words from the start of the first frame in which its band shows (its weight above
// 0) to the end of the last such frame, in milliseconds of the video's own time stamps.
struct Cue {
  int32_t band;
  int64_t startMs, endMs;
  std::string text;
  friend bool operator==(const Cue&, const Cue&) = default;
};

// Turns the frames, as they are shown one after another, into cues; a band without words has
// none.
class CueTimer {
 public:
  explicit CueTimer(CaptionWords words) : words_(std::move(words)) {}
  // Frame `index` of the show, shown from `startMs` for `durationMs`: the cue that ended as it
  // began, if one did.
  std::optional<Cue> Frame(int64_t index, int64_t startMs, int64_t durationMs);
  // After the last frame, however the run ended: the cue still showing, if one is.
  std::optional<Cue> Finish();

 private:
  CaptionWords words_;
  std::optional<Cue> open_;
};

// The subtitle files show-record writes, by their extension (in any case).
enum class SubtitleFormat { WebVtt, Srt };
std::optional<SubtitleFormat> SubtitleFormatOf(std::string_view path);

// A whole subtitle file of `cues`.
std::string SubtitleFileText(SubtitleFormat format, const std::vector<Cue>& cues);
// A cue's words as WebVTT's cue text takes them: "&", "<" and ">" as character references, so
// that no caption reads as a tag or as the "-->" of a cue's times.
std::string WebVttCueText(std::string_view text);
