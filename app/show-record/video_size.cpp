#include "app/show-record/video_size.h"

#include <array>

#include "app/options.h"
#include "platform/backend.h"

namespace {

struct NamedSize {
  std::string_view name;
  VideoSize size;
};

// The presets of players, editors and video sites, by the height they are named after.
constexpr std::array<NamedSize, 4> kNamedSizes{{
    {"720p", {1280, 720}},
    {"1080p", {1920, 1080}},
    {"1440p", {2560, 1440}},
    {"2160p", {3840, 2160}},
}};

std::string Text(const VideoSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace

std::string VideoSizeNames() {
  std::string text;
  for (size_t i = 0; i < kNamedSizes.size(); ++i) {
    if (i > 0) text += i + 1 == kNamedSizes.size() ? " or " : ", ";
    text += kNamedSizes[i].name;
  }
  return text;
}

std::optional<VideoSize> ReadVideoSize(std::string_view text, std::string& error) {
  for (const NamedSize& named : kNamedSizes)
    if (text == named.name) return named.size;
  const size_t x = text.find('x');
  uint64_t width = 0, height = 0;
  if (x == std::string_view::npos || !ReadWholeNumber(text.substr(0, x), 0, UINT32_MAX, width) ||
      !ReadWholeNumber(text.substr(x + 1), 0, UINT32_MAX, height)) {
    error = "--size takes WxH in pixels (1920x1080) or " + VideoSizeNames() + ", not " +
            std::string(text);
    return std::nullopt;
  }
  if (width < static_cast<uint64_t>(kSmallestVideo.width) ||
      height < static_cast<uint64_t>(kSmallestVideo.height) ||
      width > static_cast<uint64_t>(kLargestVideo.width) ||
      height > static_cast<uint64_t>(kLargestVideo.height)) {
    error = "--size " + std::string(text) + ": a video's frame is at least " +
            Text(kSmallestVideo) + " (the page itself) and at most " + Text(kLargestVideo);
    return std::nullopt;
  }
  return VideoSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

std::string VideoSizeRefusal(const VideoSize& size, const VideoFormat& format) {
  // A 4:2:0 picture keeps one colour sample for each two by two pixels.
  const bool halved = format.pixelFormat.find("420") != std::string_view::npos;
  if (!halved || (size.width % 2 == 0 && size.height % 2 == 0)) return "";
  return "--size " + Text(size) + ": a " + std::string(format.extension) +
         " video's width and height must be even (4:2:0 colour)";
}

PlacedPages::PlacedPages(const VideoSize& size, Scale scale)
    : screen_(std::make_unique<ScreenFrame>(size.width, size.height, scale)),
      frame_(static_cast<size_t>(size.width) * size.height * 4) {}

int32_t PlacedPages::Width() const {
  return screen_ != nullptr ? screen_->Width() : kDisplayWidth;
}

int32_t PlacedPages::Height() const {
  return screen_ != nullptr ? screen_->Height() : kDisplayHeight;
}

const uint8_t* PlacedPages::Frame(const std::vector<uint8_t>& page) {
  if (screen_ == nullptr) return page.data();
  screen_->Draw(page.data(), kDisplayWidth * 4, frame_.data(), screen_->Width() * 4);
  return frame_.data();
}
