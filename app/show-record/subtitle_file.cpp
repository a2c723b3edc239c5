// The subtitle file sink: the cues of the pages as they are presented, timed as the video's
// frames are (each from the end of the one before, for its own duration), written whole at the
// end.
#include <vector>

#include "app/show-record/sinks.h"
#include "words/cues.h"

namespace {

using words::Cue;
using words::SubtitleFormat;

// Each page goes from Add through held_, which hands it on to Time once its duration is known;
// Time feeds timer_, and the cues that end collect in cues_ until Finish.
class SubtitleFile : public PageSink {
 public:
  SubtitleFile(std::unique_ptr<SafeFile> file, SubtitleFormat format, const CaptionWords& words)
      : file_(std::move(file)), format_(format), timer_(words.lines) {}

  bool Add(const PresentedPage& page, std::string& error) override {
    return held_.Add(page, error);
  }

  bool Finish(int64_t pages, uint32_t waitEnd, std::string& error) override {
    if (pages == 0) {
      error = "no frame was presented, so no subtitles were written";
      return false;
    }
    // Order matters: this releases the last page through Time, which may end one cue and extend
    // another, and only then can timer_ close the cue still showing. The other way round, that cue
    // would miss the last frame.
    if (!held_.Finish(waitEnd, error)) return false;
    if (std::optional<Cue> cue = timer_.Finish()) cues_.push_back(std::move(*cue));
    const std::string text = words::SubtitleFileText(format_, cues_);
    return file_->Write(text.data(), text.size(), error) && file_->Commit(error);
  }

 private:
  bool Time(int64_t index, uint32_t durationMs) {
    if (std::optional<Cue> cue = timer_.Frame(BandShownIn(index), startMs_, durationMs))
      cues_.push_back(std::move(*cue));
    // The sum of all durations so far: frames of 40, 40 and 20 ms start at 0, 40 and 80.
    startMs_ += durationMs;
    return true;
  }

  std::unique_ptr<SafeFile> file_;
  SubtitleFormat format_;
  words::CueTimer timer_;
  std::vector<Cue> cues_;
  int64_t startMs_ = 0;
  HeldPage held_{[this](const std::vector<uint8_t>&, int64_t index, uint32_t durationMs,
                        std::string&) { return Time(index, durationMs); }};
};

}  // namespace

std::unique_ptr<PageSink> SubtitleFileSink(const std::string& path, const CaptionWords& words,
                                           std::string& error) {
  // The format is settled before the file is created, so a path with another extension leaves
  // nothing on disk.
  const std::optional<SubtitleFormat> format = words::SubtitleFormatOf(path);
  if (!format) {
    error = path + " names no subtitle format: use .vtt or .srt";
    return nullptr;
  }
  auto file = SafeFile::Create(path, error);
  if (file == nullptr) return nullptr;
  return std::make_unique<SubtitleFile>(std::move(file), *format, words);
}
