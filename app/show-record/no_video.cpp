// The video sink of a show-record built without FFmpeg's libraries: --video is refused.
#include "app/show-record/sinks.h"

std::unique_ptr<PageSink> VideoSink(const std::string& /*path*/, int /*quality*/, bool /*progress*/,
                                    const VideoFrame& /*frame*/, std::string& error,
                                    const CaptionWords& /*words*/) {
  error =
      "--video: this show-record was built without FFmpeg's libraries; install libavcodec-dev, "
      "libavformat-dev, libswscale-dev and libavutil-dev and build it again (tools/show "
      "--build-only does both)";
  return nullptr;
}
