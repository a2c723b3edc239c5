/*
 * Turns the text of a frame size into checked numbers, and paints pages onto frames of that size.
 * ReadVideoSize applies the limits that hold for every format, and VideoSizeRefusal the one that
 * depends on the pixel format. A PlacedPages built with the size then takes the pages one by one
 * in Write, which redraws the changed area in its own BGR0 screen and copies or converts that area
 * into the caller's planes. The screen lives on between calls, so pages must come in the order
 * they are shown.
 */
#include "app/show-record/video_size.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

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

std::optional<VideoSize> NamedVideoSize(std::string_view name) {
  for (const NamedSize& named : kNamedSizes)
    if (name == named.name) return named.size;
  return std::nullopt;
}

std::optional<VideoSize> ReadVideoSize(std::string_view text, std::string& error) {
  // Names go first, as "720p" has no "x" and would fail below. Both forms are matched in lower
  // case only: "720P" and "1920X1080" get the error.
  if (const std::optional<VideoSize> named = NamedVideoSize(text)) return named;
  const size_t x = text.find('x');
  uint64_t width = 0, height = 0;
  if (x == std::string_view::npos || !ReadWholeNumber(text.substr(0, x), 0, UINT32_MAX, width) ||
      !ReadWholeNumber(text.substr(x + 1), 0, UINT32_MAX, height)) {
    error = "--size takes WxH in pixels (1920x1080) or " + VideoSizeNames() + ", not " +
            std::string(text);
    return std::nullopt;
  }
  // Each side is held to its own limit, so 480x640 is refused for its width. The test is made on
  // 64 bits, before the cast to int32_t could cut a large number down to one that passes.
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
  // 1921x1080 is refused for yuv420p but passes for bgr0, which has no shared colour samples.
  // Write relies on this when it reads whole 2 x 2 blocks.
  if (!halved || (size.width % 2 == 0 && size.height % 2 == 0)) return "";
  return "--size " + Text(size) + ": a " + std::string(format.extension) +
         " video's width and height must be even (4:2:0 colour)";
}

PlacedPages::PlacedPages(const VideoSize& size, Scale scale)
    : screen_(std::make_unique<ScreenFrame>(size.width, size.height, scale)),
      pixels_(static_cast<size_t>(size.width) * size.height * 4) {}

// Without a screen the frame is the page itself. Write has no such fallback: it needs Placed() to
// be true.
int32_t PlacedPages::Width() const {
  return screen_ != nullptr ? screen_->Width() : kDisplayWidth;
}

int32_t PlacedPages::Height() const {
  return screen_ != nullptr ? screen_->Height() : kDisplayHeight;
}

namespace {

// Limited-range BT.709 from full-range RGB, in 1/2^16: Y = 16 + 219/255 (0.2126 R + 0.7152 G +
// 0.0722 B), Cb and Cr 128 + 224/255 of (B - Y) / 1.8556 and (R - Y) / 1.5748.
constexpr int kShift = 16;
constexpr int32_t kHalf = 1 << (kShift - 1);
constexpr int32_t kYr = 11966, kYg = 40254, kYb = 4064;
// Each row of three sums to 0, so any grey gives exactly 128 in both colour samples.
constexpr int32_t kUr = -6596, kUg = -22189, kUb = 28785;
constexpr int32_t kVr = 28785, kVg = -26145, kVb = -2640;

// Bytes lie as blue, green, red, 0. White gives (56284 * 255 + 16 * 65536 + 32768) >> 16 = 235 and
// black 16, so the cast never cuts a value.
uint8_t Luma(const uint8_t* p) {
  return static_cast<uint8_t>((kYr * p[2] + kYg * p[1] + kYb * p[0] + (16 << kShift) + kHalf) >>
                              kShift);
}

// The two colour samples of the 2 x 2 pixels from `p`, the next row `stride` bytes on.
void Chroma(const uint8_t* p, ptrdiff_t stride, uint8_t& u, uint8_t& v) {
  // Each sum reaches at most 4 * 255 = 1020, which keeps the products within 32 bits; pure blue
  // comes to u = 240.
  const int32_t r = p[2] + p[6] + p[stride + 2] + p[stride + 6];
  const int32_t g = p[1] + p[5] + p[stride + 1] + p[stride + 5];
  const int32_t b = p[0] + p[4] + p[stride] + p[stride + 4];
  // Sums of four: a quarter of each coefficient, so two bits more of shift.
  u = static_cast<uint8_t>((kUr * r + kUg * g + kUb * b + (128 << (kShift + 2)) + (kHalf << 2)) >>
                           (kShift + 2));
  v = static_cast<uint8_t>((kVr * r + kVg * g + kVb * b + (128 << (kShift + 2)) + (kHalf << 2)) >>
                           (kShift + 2));
}

}  // namespace

void PlacedPages::Write(const std::vector<uint8_t>& page, uint8_t* const planes[],
                        const int strides[], bool yuv) {
  const int32_t width = screen_->Width(), height = screen_->Height();
  const int32_t stride = width * 4;
  auto at = [&](int32_t x, int32_t y) {
    return &pixels_[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4];
  };
  const PageView view{page.data(), kDisplayWidth * 4};
  ScreenFrame::Area area = screen_->Keep(view);
  // An unchanged page leaves the planes as they are, still holding the right picture.
  if (area.Empty()) return;
  screen_->Draw(view, area, at(area.left, area.top), stride);
  if (!yuv) {
    for (int32_t y = area.top; y < area.bottom; ++y)
      std::memcpy(planes[0] + static_cast<ptrdiff_t>(y) * strides[0] + area.left * 4,
                  at(area.left, y), static_cast<size_t>(area.right - area.left) * 4);
    return;
  }
  // Whole 2 x 2 blocks, each side of the frame being even.
  area = {area.left & ~1, area.top & ~1, std::min(width, (area.right + 1) & ~1),
          std::min(height, (area.bottom + 1) & ~1)};
  // Columns 3 to 5 have become 2 to 6 here. The added pixels come from the kept screen, so they
  // are valid though this page did not draw them.
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint8_t* luma = planes[0] + static_cast<ptrdiff_t>(y) * strides[0];
    for (int32_t x = area.left; x < area.right; ++x) luma[x] = Luma(at(x, y));
  }
  // The colour planes have half the rows and columns: the block at x = 4, y = 6 lands in row 3,
  // sample 2.
  for (int32_t y = area.top; y < area.bottom; y += 2) {
    uint8_t* u = planes[1] + static_cast<ptrdiff_t>(y / 2) * strides[1];
    uint8_t* v = planes[2] + static_cast<ptrdiff_t>(y / 2) * strides[2];
    for (int32_t x = area.left; x < area.right; x += 2)
      Chroma(at(x, y), stride, u[x / 2], v[x / 2]);
  }
}
