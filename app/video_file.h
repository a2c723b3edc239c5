// Writes presented pages as a video file, each page on screen for its own number of
// milliseconds. The container and codec follow the file's extension:
//   .webm  VP9, 4:2:0
//   .mp4   H.264, 4:2:0, BT.709 colour tags, the index at the front of the file
//   .mkv   FFV1 on the pages' own RGB bytes: every colour byte comes back exactly
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VideoFile {
 public:
  // True when `path` ends in one of the extensions above (in any case).
  static bool KnownExtension(const std::string& path);

  // Null with a reason when the file cannot be made. `quality` runs from 1 (the smallest file)
  // to 100 (the best picture) for the lossy formats; the lossless one ignores it.
  static std::unique_ptr<VideoFile> Open(const std::string& path, int32_t width, int32_t height,
                                         int quality, std::string& error);
  virtual ~VideoFile() = default;

  // One page of width x height x 4 bytes (blue, green, red, unused), shown for `durationMs`.
  virtual bool Add(const std::vector<uint8_t>& page, uint32_t durationMs, std::string& error) = 0;
  // Drains the encoder and completes the file; nothing may be added after.
  virtual bool Finish(std::string& error) = 0;
};
