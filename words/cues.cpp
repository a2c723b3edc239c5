// The cues, and the two subtitle files' text.
#include "words/cues.h"

#include <cctype>
#include <cstdio>

namespace words {

namespace {

// "00:01:02.345" in WebVTT, "00:01:02,345" in SRT.
std::string TimeText(int64_t ms, char fraction) {
  // Hours are not wrapped at 24 or 100, so they may take more than two digits. With a comma,
  // 3723045 ms gives "01:02:03,045".
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld",
                static_cast<long long>(ms / 3'600'000), static_cast<long long>(ms / 60'000 % 60),
                static_cast<long long>(ms / 1000 % 60), fraction,
                static_cast<long long>(ms % 1000));
  return text;
}

// Only `text` is lowered, so `end` must be given in lower case. The cast to unsigned char matters
// because tolower is undefined for negative values other than EOF.
bool EndsInAnyCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i])
      return false;
  return true;
}

}  // namespace

std::optional<Cue> CueTimer::Frame(int32_t band, int64_t startMs, int64_t durationMs) {
  std::optional<Cue> ended;
  // A change of band, to 0 included, closes the open cue; its end was already set by the last
  // frame that showed it.
  if (open_ && open_->band != band) {
    ended = std::move(open_);
    // Moving from an optional leaves it engaged, so without the reset the test below would extend
    // the old cue instead of opening a new one.
    open_.reset();
  }
  // The range tests come before the index. A band with nothing to say opens no cue, but the one
  // just ended is still handed back.
  if (band <= 0 || static_cast<size_t>(band) > lines_.size() || lines_[band - 1].empty())
    return ended;
  // The same band going on moves only the end: frames at 0 and 40, each lasting 40 ms, make one
  // cue from 0 to 80. The words are copied from `lines_`, so a band that shows again later gets a
  // new cue.
  if (open_)
    open_->endMs = startMs + durationMs;
  else
    open_ = Cue{band, startMs, startMs + durationMs, lines_[band - 1]};
  return ended;
}

std::optional<Cue> CueTimer::Finish() {
  std::optional<Cue> ended = std::move(open_);
  // Leaves the timer with no open cue, so a second call returns nothing.
  open_.reset();
  return ended;
}

std::optional<SubtitleFormat> SubtitleFormatOf(std::string_view path) {
  if (EndsInAnyCase(path, ".vtt")) return SubtitleFormat::WebVtt;
  if (EndsInAnyCase(path, ".srt")) return SubtitleFormat::Srt;
  return std::nullopt;
}

std::string WebVttCueText(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else
      escaped += c;
  }
  return escaped;
}

std::string SubtitleHeader(SubtitleFormat format) {
  return format == SubtitleFormat::WebVtt ? "WEBVTT\n\n" : "";
}

std::string CueText(SubtitleFormat format, size_t number, const Cue& cue) {
  const bool vtt = format == SubtitleFormat::WebVtt;
  // Only WebVTT words are escaped; SRT gets them as they are.
  return std::to_string(number) + "\n" + TimeText(cue.startMs, vtt ? '.' : ',') + " --> " +
         TimeText(cue.endMs, vtt ? '.' : ',') + "\n" + (vtt ? WebVttCueText(cue.text) : cue.text) +
         "\n\n";
}

std::string SubtitleFileText(SubtitleFormat format, const std::vector<Cue>& cues) {
  std::string text = SubtitleHeader(format);
  for (size_t i = 0; i < cues.size(); ++i) text += CueText(format, i + 1, cues[i]);
  return text;
}

}  // namespace words
