// The video sink of a show-record built without FFmpeg's libraries: --video is refused.
#include "app/show-record/sinks.h"

std::unique_ptr<PageSink> VideoSink(const std::string& /*path*/, int /*quality*/, bool /*progress*/,
                                    const VideoFrame& /*frame*/, std::string& error,
                                    const CaptionWords& /*words*/) {
  // Where the libraries could be had, say how; the Windows build never records video.
#ifdef _WIN32
  error =
      "--video: the Windows build of show-record records frames and subtitles but no video; "
      "record the video on Linux (show-record --video there), or from the frames this one "
      "writes with --out";
#else
  error =
      "--video: this show-record was built without FFmpeg's libraries; install libavcodec-dev, "
      "libavformat-dev, libswscale-dev and libavutil-dev and build it again (tools/show "
      "--build-only does both)";
#endif
  return nullptr;
}
