// The video formats show-record writes, in one table: the writer, the command line's refusals
// and its help read it. Plain data, so that a build without FFmpeg's libraries knows them too.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct VideoFormat {
  std::string_view extension;    // ".webm", matched in any case
  std::string_view container;    // FFmpeg's muxer
  std::string_view codec;        // FFmpeg's encoder
  std::string_view pixelFormat;  // FFmpeg's name of the encoded pixels
  // --quality 1..100 onto the encoder's option `qualityOption`, a constant-quality scale from 0
  // (the best) to `worstQuality`; empty: the codec is lossless and takes no quality.
  std::string_view qualityOption;
  int worstQuality;
  std::string_view encoderOptions;  // "key=value:key=value", FFmpeg's names
  std::string_view muxerOptions;
  bool bt709;             // the colour tags of a 4:2:0 picture made from full-range RGB
  int timeBaseDen;        // time stamps in 1/timeBaseDen s: each frame carries its own duration
  std::string_view says;  // for the help: "VP9, 4:2:0"
};

std::span<const VideoFormat> VideoFormats();
// The format that `path`'s extension names, in any case.
std::optional<VideoFormat> VideoFormatOf(std::string_view path);
// ".webm, .mp4 or .mkv"
std::string VideoExtensions();
// The constant quality for --quality `quality` in `format`.
int ConstantQuality(const VideoFormat& format, int quality);
