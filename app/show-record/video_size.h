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
  int32_t Width() const;
  int32_t Height() const;
  // The frame of a packed page, Width() x Height() pixels of 4 bytes, packed; valid until the
  // next call.
  const uint8_t* Frame(const std::vector<uint8_t>& page);

 private:
  std::unique_ptr<ScreenFrame> screen_;
  std::vector<uint8_t> frame_;
};
