// The video sink through FFmpeg's libraries, in the format the file's extension names (the
// table in video_formats.cpp): the frames' times are ours to give, a millisecond time base with
// each frame's own duration, which a pipe of raw frames cannot carry.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>

#include "app/show-record/sinks.h"
#include "app/show-record/video_formats.h"
#include "app/show-record/video_size.h"
#include "app/show-record/video_subtitles.h"
#include "platform/backend.h"
#include "platform/safe_file.h"
#include "show/show_constants.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

class FfmpegVideo : public PageSink {
 public:
  ~FfmpegVideo() override {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_ != nullptr) {
      if (format_->pb != nullptr) {
        av_freep(&format_->pb->buffer);
        avio_context_free(&format_->pb);
      }
      avformat_free_context(format_);
    }
  }

  bool Open(const std::string& path, const VideoFormat& kind, int quality, bool progress,
            PlacedPages placed, const CaptionWords& words, std::string& error) {
    path_ = path;
    placed_ = std::move(placed);
    progress_ = progress;
    const std::string codecName(kind.codec), formatName(kind.container);
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName.c_str());
    if (codec == nullptr) {
      error = "this FFmpeg has no " + codecName + " encoder for " + path;
      return false;
    }
    // The file is ours, written beside its name and renamed over it when finished; FFmpeg writes
    // it through our descriptor and reads back only from the temporary file (for MP4's index).
    // "file:" keeps every name a file name: one beginning with "-" or holding a colon too.
    file_ = SafeFile::Create(path, error);
    if (file_ == nullptr) return false;
    const std::string url = "file:" + file_->TemporaryPath();
    if (avformat_alloc_output_context2(&format_, nullptr, formatName.c_str(), url.c_str()) < 0) {
      error = "this FFmpeg cannot write " + formatName + " for " + path;
      return false;
    }
    return StartEncoder(codec, kind, quality, error) && StartFile(kind, words, error) &&
           MakeFrames(error);
  }

  // A page is held until the next one, or the end, gives its duration.
  bool Add(const PresentedPage& page, std::string& error) override {
    if (!held_.Add(page, error)) return false;
    ShowProgress(page.index + 1);
    return true;
  }

  bool Finish(int64_t pages, uint32_t waitEnd, std::string& error) override {
    if (progress_) std::cerr << "\n";
    if (pages == 0) {
      // A video of no frame plays nowhere: none is left behind.
      error = "no frame was presented, so no video was written";
      return false;
    }
    if (!held_.Finish(waitEnd, error) || !Send(nullptr, error)) return false;
    if (subtitles_ != nullptr && !subtitles_->Finish(error)) return false;
    const int code = av_write_trailer(format_);
    if (code < 0) {
      error = "cannot write " + path_ + ": " + AvError(code);
      return false;
    }
    avio_flush(format_->pb);
    if (format_->pb->error < 0) {
      error = "cannot write " + path_ + ": " + AvError(format_->pb->error);
      return false;
    }
    return file_->Commit(error);
  }

 private:
  // The encoder at the show's size and the format's pixels, colour tags and quality.
  bool StartEncoder(const AVCodec* codec, const VideoFormat& kind, int quality,
                    std::string& error) {
    pixelFormat_ = av_get_pix_fmt(std::string(kind.pixelFormat).c_str());
    codec_ = avcodec_alloc_context3(codec);
    codec_->width = placed_.Width();
    codec_->height = placed_.Height();
    codec_->time_base = AVRational{1, kind.timeBaseDen};
    codec_->framerate = AVRational{0, 1};  // the frames' durations vary
    codec_->thread_count = 4;
    codec_->pix_fmt = pixelFormat_;
    if (kind.bt709) {
      codec_->color_primaries = AVCOL_PRI_BT709;
      codec_->color_trc = AVCOL_TRC_BT709;
      codec_->colorspace = AVCOL_SPC_BT709;
      codec_->color_range = AVCOL_RANGE_MPEG;
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, std::string(kind.encoderOptions).c_str(), "=", ":", 0);
    if (!kind.qualityOption.empty())
      av_dict_set_int(&options, std::string(kind.qualityOption).c_str(),
                      ConstantQuality(kind, quality), 0);
    const int code = avcodec_open2(codec_, codec, &options);
    av_dict_free(&options);
    if (code < 0) {
      error = "cannot start the " + std::string(kind.codec) + " encoder for " + path_ + ": " +
              AvError(code);
      return false;
    }
    return true;
  }

  // The stream, written through our file, the captions' one beside it when they have words, and
  // the container's header.
  bool StartFile(const VideoFormat& kind, const CaptionWords& words, std::string& error) {
    stream_ = avformat_new_stream(format_, nullptr);
    stream_->time_base = codec_->time_base;
    avcodec_parameters_from_context(stream_->codecpar, codec_);
    subtitles_ = VideoSubtitles::Add(format_, words, path_, error);
    if (subtitles_ == nullptr && !error.empty()) return false;
    constexpr int kBufferBytes = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    format_->pb = buffer == nullptr
                      ? nullptr
                      : avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr,
                                           &FfmpegVideo::WriteBytes, &FfmpegVideo::Seek);
    if (format_->pb == nullptr) {
      av_free(buffer);
      error = "out of memory for " + path_;
      return false;
    }
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* muxing = nullptr;
    av_dict_parse_string(&muxing, std::string(kind.muxerOptions).c_str(), "=", ":", 0);
    const int code = avformat_write_header(format_, &muxing);
    av_dict_free(&muxing);
    if (code < 0) {
      error = "cannot write " + path_ + ": " + AvError(code);
      return false;
    }
    return true;
  }

  // The frame each page is converted into, its packet, and the converter from the page's BGR0.
  bool MakeFrames(std::string& error) {
    frame_ = av_frame_alloc();
    frame_->format = pixelFormat_;
    frame_->width = placed_.Width();
    frame_->height = placed_.Height();
    frame_->color_primaries = codec_->color_primaries;
    frame_->color_trc = codec_->color_trc;
    frame_->colorspace = codec_->colorspace;
    frame_->color_range = codec_->color_range;
    if (av_frame_get_buffer(frame_, 0) < 0) {
      error = "out of memory for the frames of " + path_;
      return false;
    }
    packet_ = av_packet_alloc();
    if (pixelFormat_ != AV_PIX_FMT_BGR0 && !placed_.Placed()) {
      scaler_ = sws_getContext(kDisplayWidth, kDisplayHeight, AV_PIX_FMT_BGR0, kDisplayWidth,
                               kDisplayHeight, pixelFormat_,
                               SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                               nullptr, nullptr);
      if (scaler_ == nullptr) {
        error = "cannot convert the frames' colours for " + path_;
        return false;
      }
      // Full-range RGB in, limited-range BT.709 out, as the tags say.
      sws_setColorspaceDetails(scaler_, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                               sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    return true;
  }

  // FFmpeg's output, onto the temporary file's descriptor.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
  static int WriteBytes(void* opaque, const uint8_t* bytes, int size) {
#else
  static int WriteBytes(void* opaque, uint8_t* bytes, int size) {
#endif
    auto* video = static_cast<FfmpegVideo*>(opaque);
    std::string error;
    if (!video->file_->Write(bytes, static_cast<size_t>(size), error)) {
      const int code = errno != 0 ? errno : EIO;
      return AVERROR(code);
    }
    return size;
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    const int fd = static_cast<FfmpegVideo*>(opaque)->file_->fd();
    if (whence & AVSEEK_SIZE) {
      struct stat st {};
      return fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }

  void ShowProgress(int64_t done) const {
    if (!progress_) return;
    const auto filled =
        static_cast<int32_t>(std::min<int64_t>(done, show::kShowFrames) * 40 / show::kShowFrames);
    std::cerr << "\rshow-record: " << path_ << " [" << std::string(filled, '#')
              << std::string(40 - filled, ' ') << "] " << done << " frames" << std::flush;
  }

  bool Encode(const std::vector<uint8_t>& page, int64_t index, uint32_t durationMs,
              std::string& error) {
    if (av_frame_make_writable(frame_) < 0) {
      error = "out of memory for the frames of " + path_;
      return false;
    }
    const int stride = kDisplayWidth * 4;
    if (placed_.Placed()) {
      placed_.Write(page, frame_->data, frame_->linesize, pixelFormat_ != AV_PIX_FMT_BGR0);
    } else if (scaler_ != nullptr) {
      const uint8_t* source[1] = {page.data()};
      sws_scale(scaler_, source, &stride, 0, kDisplayHeight, frame_->data, frame_->linesize);
    } else {
      for (int32_t y = 0; y < kDisplayHeight; ++y)
        std::copy_n(page.data() + static_cast<size_t>(y) * stride, stride,
                    frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0]);
    }
    frame_->pts = pts_;
    durations_[pts_] = durationMs;
    if (subtitles_ != nullptr && !subtitles_->Frame(index, pts_, durationMs, error)) return false;
    pts_ += durationMs;
    return Send(frame_, error);
  }

  // A frame to the encoder (null: the end), and every packet it has ready to the file.
  bool Send(const AVFrame* frame, std::string& error) {
    int code = avcodec_send_frame(codec_, frame);
    if (code < 0) {
      error = "cannot encode the frames of " + path_ + ": " + AvError(code);
      return false;
    }
    for (;;) {
      code = avcodec_receive_packet(codec_, packet_);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
      if (code < 0) {
        error = "cannot encode the frames of " + path_ + ": " + AvError(code);
        return false;
      }
      // Encoders keep each frame's time stamp on its packet; the duration is ours to give.
      const auto duration = durations_.find(packet_->pts);
      if (duration != durations_.end()) {
        packet_->duration = duration->second;
        durations_.erase(duration);
      }
      av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      // Interleaved by time with the captions' cues, which come as each one ends.
      code = av_interleaved_write_frame(format_, packet_);
      av_packet_unref(packet_);
      if (code < 0) {
        error = "cannot write " + path_ + ": " + AvError(code);
        return false;
      }
    }
  }

  std::string path_;
  PlacedPages placed_;
  std::unique_ptr<SafeFile> file_;
  bool progress_ = false;
  HeldPage held_{[this](const std::vector<uint8_t>& page, int64_t index, uint32_t durationMs,
                        std::string& error) { return Encode(page, index, durationMs, error); }};
  AVPixelFormat pixelFormat_ = AV_PIX_FMT_NONE;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::unique_ptr<VideoSubtitles> subtitles_;  // null: the captions have no words
  int64_t pts_ = 0;
  std::map<int64_t, int64_t> durations_;  // of the frames the encoder holds, by time stamp
};

}  // namespace

std::unique_ptr<PageSink> VideoSink(const std::string& path, int quality, bool progress,
                                    const VideoFrame& frame, std::string& error,
                                    const CaptionWords& words) {
  const std::optional<VideoFormat> format = VideoFormatOf(path);
  if (!format) {
    error = path + " names no video format: use " + VideoExtensions();
    return nullptr;
  }
  av_log_set_level(AV_LOG_ERROR);
  // Pages, frames and packets of a megabyte come and go at every frame; from the heap, which
  // glibc moves them to once the first is freed, they fragment it to hundreds of megabytes.
  // Kept on their own mappings they go back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  auto video = std::make_unique<FfmpegVideo>();
  PlacedPages placed;
  if (frame.size) placed = PlacedPages(*frame.size, frame.scale);
  if (!video->Open(path, *format, quality, progress, std::move(placed), words, error))
    return nullptr;
  return video;
}
