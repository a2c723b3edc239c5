// Where show-record sends each presented page: the frame files, the video. The recorder picks
// its sinks in one place and hands every page to each in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/caption_words.h"
#include "app/presented_pages.h"
#include "app/show-record/video_size.h"
#include "platform/safe_file.h"

class PageSink {
 public:
  virtual ~PageSink() = default;
  // False with the reason, naming the file, when the page could not be taken.
  virtual bool Add(const PresentedPage& page, std::string& error) = 0;
  // After the last page (`pages` in all), whose wait `waitEnd` ended. A sink that failed is not
  // finished; one dropped unfinished leaves no file.
  virtual bool Finish(int64_t pages, uint32_t waitEnd, std::string& error) = 0;
};

// frame-000.bmp, frame-001.bmp, ... in `folder`.
std::unique_ptr<PageSink> FrameFileSink(std::shared_ptr<Folder> folder);
// The video's frame: the page itself, or a frame of `size` with the page placed by `scale`.
struct VideoFrame {
  std::optional<VideoSize> size;
  Scale scale = Presentation{}.scale;
};

// The video file `path` in a format its extension names; null with the reason when it cannot
// be made, or when this show-record was built without FFmpeg's libraries. `progress`: a bar on
// the standard error stream. The file takes its name when finished; unfinished, none is left.
// With `words` that say anything, the video carries them as a subtitle track.
std::unique_ptr<PageSink> VideoSink(const std::string& path, int quality, bool progress,
                                    const VideoFrame& frame, std::string& error,
                                    const CaptionWords& words = {});
// The subtitle file `path` (.vtt or .srt) of the cues of `words`, timed as the video's frames.
std::unique_ptr<PageSink> SubtitleFileSink(const std::string& path, const CaptionWords& words,
                                           std::string& error);
