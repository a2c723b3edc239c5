// show-record's --size and --scale: the frame of a video at a viewer's size, read from the
// command line, and each page placed on it as a full screen of that size shows it (the core's
// ScreenFrame). Apart from the writer, so that it stays one table and one step.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/show-record/video_formats.h"
#include "platform/presentation.h"
#include "platform/screen_frame.h"

struct VideoSize {
  int32_t width = 0, height = 0;
  friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// The smallest and largest frames taken: the page itself, and 8K.
constexpr VideoSize kSmallestVideo{640, 480}, kLargestVideo{7680, 4320};

// "WxH" in digits, or a name players and editors use: 720p, 1080p, 1440p, 2160p. Nothing with
// the reason when it names no size, or one below kSmallestVideo or above kLargestVideo.
std::optional<VideoSize> ReadVideoSize(std::string_view text, std::string& error);
// The size a name players and editors use stands for (720p: 1280 x 720), or nothing.
std::optional<VideoSize> NamedVideoSize(std::string_view name);
// "720p, 1080p, 1440p or 2160p"
std::string VideoSizeNames();
// The refusal of `size` in `format`, or empty: 4:2:0 pictures take even sides only.
std::string VideoSizeRefusal(const VideoSize& size, const VideoFormat& format);

// The frames a video is made of: the pages themselves, or each placed on a screen of the size
// asked.
class PlacedPages {
 public:
  PlacedPages() = default;  // the pages themselves
  PlacedPages(const VideoSize& size, Scale scale);
  bool Placed() const { return screen_ != nullptr; }
  int32_t Width() const;
  int32_t Height() const;
  // Writes the frame of a placed packed page into `planes`, rows `strides` bytes apart: its
  // blue, green, red, 0 bytes into the first, or (`yuv`) its limited-range BT.709 4:2:0 picture
  // into three, each colour sample from the mean of its 2 x 2 pixels. Only what changed since
  // the page before is written, so the planes must hold the frame written last.
  void Write(const std::vector<uint8_t>& page, uint8_t* const planes[], const int strides[],
             bool yuv);

 private:
  std::unique_ptr<ScreenFrame> screen_;
  std::vector<uint8_t> pixels_;  // the screen of the page before
};
