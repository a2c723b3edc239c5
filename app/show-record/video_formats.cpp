// The table of video formats and what is read from it.
#include "app/show-record/video_formats.h"

#include <array>
#include <cctype>
#include <cmath>

namespace {

// The codec's own settings: VP9 by quality alone, at a speed that encodes the show in
// seconds; FFV1 at level 3 with a check sum on each slice.
constexpr std::array<VideoFormat, 3> kFormats{{
    {".webm", "webm", "libvpx-vp9", "yuv420p", "crf", 63, "b=0:deadline=good:cpu-used=4:row-mt=1",
     "", true, 1000, "VP9, 4:2:0, BT.709 colour tags"},
    {".mp4", "mp4", "libx264", "yuv420p", "crf", 51, "preset=medium", "movflags=+faststart", true,
     1000, "H.264, 4:2:0, BT.709 colour tags, the index at the front of the file"},
    {".mkv", "matroska", "ffv1", "bgr0", "", 0, "level=3:slicecrc=1", "", false, 1000,
     "FFV1 on the pages' own RGB bytes: every colour byte comes back exactly"},
}};

bool EndsInAnyCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  const std::string_view tail = text.substr(text.size() - end.size());
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != end[i]) return false;
  return true;
}

}  // namespace

std::span<const VideoFormat> VideoFormats() {
  return kFormats;
}

std::optional<VideoFormat> VideoFormatOf(std::string_view path) {
  for (const VideoFormat& f : kFormats)
    if (EndsInAnyCase(path, f.extension)) return f;
  return std::nullopt;
}

std::string VideoExtensions() {
  std::string text;
  for (size_t i = 0; i < kFormats.size(); ++i) {
    if (i > 0) text += i + 1 == kFormats.size() ? " or " : ", ";
    text += kFormats[i].extension;
  }
  return text;
}

int ConstantQuality(const VideoFormat& format, int quality) {
  return static_cast<int>(std::lround(format.worstQuality * (100.0 - quality) / 100.0));
}
