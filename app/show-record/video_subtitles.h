// The captions' track of a video written through FFmpeg's libraries: a subtitle stream in the
// codec its container carries (WebVTT in WebM, mov_text in MP4, SubRip in Matroska), a packet a
// cue, on the video's own millisecond time stamps. Apart from the video's pictures, so that the
// two grow apart.
#pragma once

#include <memory>
#include <string>

#include "app/caption_words.h"
#include "words/cues.h"

struct AVFormatContext;
struct AVStream;
struct AVPacket;

class VideoSubtitles {
 public:
  // Adds the stream to `format`, before its header is written; null when `words` say nothing,
  // or with the reason in `error` when the container takes no subtitles FFmpeg can write.
  static std::unique_ptr<VideoSubtitles> Add(AVFormatContext* format, const CaptionWords& words,
                                             const std::string& path, std::string& error);
  ~VideoSubtitles();
  VideoSubtitles(const VideoSubtitles&) = delete;
  VideoSubtitles& operator=(const VideoSubtitles&) = delete;

  // Frame `index` of the show, at `startMs` in the video for `durationMs`: the cue it ends is
  // written. False with the reason when it cannot be.
  bool Frame(int64_t index, int64_t startMs, int64_t durationMs, std::string& error);
  // The cue still showing after the last frame, before the file's trailer.
  bool Finish(std::string& error);

 private:
  VideoSubtitles(AVFormatContext* format, AVStream* stream, const CaptionWords& words,
                 std::string path);
  bool Write(const words::Cue& cue, std::string& error);
  AVFormatContext* format_;
  AVStream* stream_;
  words::CueTimer timer_;
  std::string path_;
  AVPacket* packet_ = nullptr;
};
