// show-record's command line, read by the programs' one reader (app/options.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/show-record/video_size.h"
#include "platform/call_log.h"

struct RecordLine {
  enum class Action { Record, Schedule, Help, Version };
  Action action = Action::Record;
  std::string out;  // the frames' and the trace's folder; empty: none
  std::optional<std::string> video;
  std::optional<std::string> subtitles;  // a .vtt or .srt file of the captions' cues
  int quality = 70;
  // --size and --scale: the video's frame, the page placed on it; none: the page itself.
  std::optional<VideoSize> size;
  std::optional<Scale> scale;
  std::optional<std::string> assets;
  int64_t escapeAt = 0;
  uint32_t clockStart = 0;
  std::optional<CallLog::Failing> fail;
  bool frames = true;
  friend bool operator==(const RecordLine&, const RecordLine&) = default;
};

const CommandSyntax& RecordSyntax();

// Nothing, with the reason in `error`, on a bad option or value or options that cannot go
// together.
std::optional<RecordLine> ParseRecordLine(int argc, const char* const* argv, std::string& error);
