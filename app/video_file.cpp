// The video file through FFmpeg's libraries: the frames' times are ours to give, a millisecond
// time base with each frame's own duration, which a pipe of raw frames cannot carry.
#include "app/video_file.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

std::string Lower(std::string s) {
  // The cast through unsigned char is needed because std::tolower is undefined for negative
  // values, which the bytes of a UTF-8 name can be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

enum class Kind { WebM, Mp4, Mkv, None };

// Judges by the end of the name alone and never opens the file: "Show.WEBM" is WebM,
// "show.mp4.bak" is None. KnownExtension and VideoFile::Open both ask here, so they agree on what
// is a video name.
Kind KindOf(const std::string& path) {
  const std::string lower = Lower(path);
  if (lower.ends_with(".webm")) return Kind::WebM;
  if (lower.ends_with(".mp4")) return Kind::Mp4;
  if (lower.ends_with(".mkv")) return Kind::Mkv;
  return Kind::None;
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// --quality 1..100 onto a codec's constant-quality scale, where 0 is the best.
int ConstantQuality(int quality, int worst) {
  // The scale runs the other way from --quality: with `worst` 51, quality 100 gives 0, 50 gives
  // 25.5 rounded to 26, and 1 gives 50. The 100.0 keeps the division out of whole numbers.
  return static_cast<int>(std::lround(worst * (100.0 - quality) / 100.0));
}

class FfmpegVideo : public VideoFile {
 public:
  // Also cleans up after an Open that stopped halfway, since FFmpeg's free functions accept
  // members still null. The file is closed before the context that holds its handle is freed;
  // after Finish that handle is already null, so it isn't closed twice.
  ~FfmpegVideo() override {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_ != nullptr) {
      if (format_->pb != nullptr) avio_closep(&format_->pb);
      avformat_free_context(format_);
    }
  }

  // The order matters: the encoder is opened before its parameters are copied to the stream, and
  // the header is written last, from that stream. The file itself is created only at avio_open, so
  // a missing or refused encoder leaves any earlier file of that name untouched. After a false
  // return the members stay as they are for the destructor.
  bool Open(const std::string& path, Kind kind, int32_t width, int32_t height, int quality,
            std::string& error) {
    path_ = path;
    width_ = width;
    height_ = height;
    const char* formatName = kind == Kind::WebM ? "webm" : kind == Kind::Mp4 ? "mp4" : "matroska";
    const char* codecName = kind == Kind::WebM  ? "libvpx-vp9"
                            : kind == Kind::Mp4 ? "libx264"
                                                : "ffv1";
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
    if (codec == nullptr) {
      error = std::string("this FFmpeg has no ") + codecName + " encoder for " + path;
      return false;
    }
    // "file:" keeps every name a file name: one beginning with "-" or holding a colon too.
    const std::string url = "file:" + path;
    if (avformat_alloc_output_context2(&format_, nullptr, formatName, url.c_str()) < 0) {
      error = std::string("this FFmpeg cannot write ") + formatName + " for " + path;
      return false;
    }
    codec_ = avcodec_alloc_context3(codec);
    codec_->width = width;
    codec_->height = height;
    // One tick is a millisecond, so Add can use durations as time stamps without converting them.
    codec_->time_base = AVRational{1, 1000};
    codec_->framerate = AVRational{0, 1};  // the frames' durations vary
    codec_->thread_count = 4;
    // BGR0 is the byte order of the pages themselves, so the lossless format needs no colour
    // conversion. The lossy ones take 4:2:0, which the scaler below makes.
    pixelFormat_ = kind == Kind::Mkv ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    codec_->pix_fmt = pixelFormat_;
    if (kind != Kind::Mkv) {
      codec_->color_primaries = AVCOL_PRI_BT709;
      codec_->color_trc = AVCOL_TRC_BT709;
      codec_->colorspace = AVCOL_SPC_BT709;
      codec_->color_range = AVCOL_RANGE_MPEG;
    }
    // Some containers, MP4 among them, keep the codec's setup data in their own header instead of
    // in the packets. The encoder has to know this before it is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (kind == Kind::Mp4) {
      av_dict_set(&options, "preset", "medium", 0);
      av_dict_set_int(&options, "crf", ConstantQuality(quality, 51), 0);
    } else if (kind == Kind::WebM) {
      // With a bit rate set as well, libvpx would treat crf as a limit on quality within that
      // rate.
      codec_->bit_rate = 0;  // constant quality alone
      av_dict_set_int(&options, "crf", ConstantQuality(quality, 63), 0);
      av_dict_set(&options, "deadline", "good", 0);
      av_dict_set(&options, "cpu-used", "4", 0);
      av_dict_set(&options, "row-mt", "1", 0);
    } else {
      av_dict_set(&options, "level", "3", 0);
      av_dict_set(&options, "slicecrc", "1", 0);
    }
    int code = avcodec_open2(codec_, codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed here
    // whether or not the encoder started.
    av_dict_free(&options);
    if (code < 0) {
      error = "cannot start the " + std::string(codecName) + " encoder for " + path + ": " +
              AvError(code);
      return false;
    }
    stream_ = avformat_new_stream(format_, nullptr);
    // Only a wish: avformat_write_header may choose another time base for the container, which is
    // why Send rescales each packet.
    stream_->time_base = codec_->time_base;
    avcodec_parameters_from_context(stream_->codecpar, codec_);
    code = avio_open(&format_->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) {
      error = "cannot write " + path + ": " + AvError(code);
      return false;
    }
    AVDictionary* muxing = nullptr;
    // The index is moved to the front when the trailer is written, so that work falls in Finish.
    if (kind == Kind::Mp4) av_dict_set(&muxing, "movflags", "+faststart", 0);
    code = avformat_write_header(format_, &muxing);
    av_dict_free(&muxing);
    if (code < 0) {
      error = "cannot write " + path + ": " + AvError(code);
      return false;
    }
    // av_frame_get_buffer reads the format and size from the frame, so they are set first. This
    // one frame is reused for all the pages.
    frame_ = av_frame_alloc();
    frame_->format = pixelFormat_;
    frame_->width = width;
    frame_->height = height;
    frame_->color_primaries = codec_->color_primaries;
    frame_->color_trc = codec_->color_trc;
    frame_->colorspace = codec_->colorspace;
    frame_->color_range = codec_->color_range;
    if (av_frame_get_buffer(frame_, 0) < 0) {
      error = "out of memory for the frames of " + path;
      return false;
    }
    packet_ = av_packet_alloc();
    if (pixelFormat_ != AV_PIX_FMT_BGR0) {
      scaler_ = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, pixelFormat_,
                               SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                               nullptr, nullptr);
      if (scaler_ == nullptr) {
        error = "cannot convert the frames' colours for " + path;
        return false;
      }
      // Full-range RGB in, limited-range BT.709 out, as the tags say.
      sws_setColorspaceDetails(scaler_, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                               sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    return true;
  }

  // `page` must hold height_ rows of width_ x 4 bytes with no padding, as both branches read
  // exactly that.
  bool Add(const std::vector<uint8_t>& page, uint32_t durationMs, std::string& error) override {
    // The encoder may still hold a reference to the last picture's buffer. This gives the frame a
    // buffer of its own in that case; without it the new page would overwrite a picture waiting to
    // be encoded.
    if (av_frame_make_writable(frame_) < 0) {
      error = "out of memory for the frames of " + path_;
      return false;
    }
    const int stride = width_ * 4;
    if (scaler_ != nullptr) {
      const uint8_t* source[1] = {page.data()};
      sws_scale(scaler_, source, &stride, 0, height_, frame_->data, frame_->linesize);
    } else {
      // Copied row by row because FFmpeg may pad its rows for alignment, making linesize[0] larger
      // than the page's stride.
      for (int32_t y = 0; y < height_; ++y)
        std::copy_n(page.data() + static_cast<size_t>(y) * stride, stride,
                    frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0]);
    }
    // A frame starts where the one before it ends: pages of 40, 40 and 2000 ms start at 0, 40 and
    // 80, and a fourth would start at 2080. The duration is noted before Send, which may already
    // receive this frame's packet.
    frame_->pts = pts_;
    durations_[pts_] = durationMs;
    pts_ += durationMs;
    return Send(frame_, error);
  }

  // The encoder's last packets must be in the file before the trailer, and the trailer before the
  // close.
  bool Finish(std::string& error) override {
    if (!Send(nullptr, error)) return false;
    const int code = av_write_trailer(format_);
    if (code < 0) {
      error = "cannot write " + path_ + ": " + AvError(code);
      return false;
    }
    // Closing flushes what is still buffered, so a write error such as a full disk may show only
    // here.
    const int closed = avio_closep(&format_->pb);
    if (closed < 0) {
      error = "cannot write " + path_ + ": " + AvError(closed);
      return false;
    }
    return true;
  }

 private:
  // A frame to the encoder (null: the end), and every packet it has ready to the file.
  bool Send(const AVFrame* frame, std::string& error) {
    // Each call takes packets until the encoder has none ready, so it has room for the next frame
    // and does not answer EAGAIN here.
    int code = avcodec_send_frame(codec_, frame);
    if (code < 0) {
      error = "cannot encode the frames of " + path_ + ": " + AvError(code);
      return false;
    }
    for (;;) {
      code = avcodec_receive_packet(codec_, packet_);
      // Both are normal ends: EAGAIN means the encoder wants another frame first, EOF that it is
      // drained after the null frame. A frame may well yield no packet yet.
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
      if (code < 0) {
        error = "cannot encode the frames of " + path_ + ": " + AvError(code);
        return false;
      }
      // Encoders keep each frame's time stamp on its packet; the duration is ours to give.
      const auto duration = durations_.find(packet_->pts);
      // Looked up by time stamp because packets can come in decoding order, such as 0, 120, 40.
      // Erasing the entry keeps the map to frames still in the encoder.
      if (duration != durations_.end()) {
        packet_->duration = duration->second;
        durations_.erase(duration);
      }
      // Rescales the duration along with the time stamps, so it must follow the lookup above: in a
      // stream of 1/16000 s, 40 ms becomes 640.
      av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      code = av_write_frame(format_, packet_);
      // av_write_frame leaves the packet's reference with the caller; it is dropped before the
      // check so that a failed write releases it too.
      av_packet_unref(packet_);
      if (code < 0) {
        error = "cannot write " + path_ + ": " + AvError(code);
        return false;
      }
    }
  }

  std::string path_;
  int32_t width_ = 0, height_ = 0;
  AVPixelFormat pixelFormat_ = AV_PIX_FMT_NONE;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  // Owned by format_ and freed with it.
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  // Null when pages reach the encoder unconverted; Add chooses its branch by this.
  SwsContext* scaler_ = nullptr;
  int64_t pts_ = 0;
  std::map<int64_t, int64_t> durations_;  // of the frames the encoder holds, by time stamp
};

}  // namespace

bool VideoFile::KnownExtension(const std::string& path) {
  return KindOf(path) != Kind::None;
}

std::unique_ptr<VideoFile> VideoFile::Open(const std::string& path, int32_t width, int32_t height,
                                           int quality, std::string& error) {
  const Kind kind = KindOf(path);
  if (kind == Kind::None) {
    error = path + " names no video format: use .webm, .mp4 or .mkv";
    return nullptr;
  }
  // This setting holds for the whole process, not for this file alone.
  av_log_set_level(AV_LOG_ERROR);
  // Pages, frames and packets of a megabyte come and go at every frame; from the heap, which
  // glibc moves them to once the first is freed, they fragment it to hundreds of megabytes.
  // Kept on their own mappings they go back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  auto video = std::make_unique<FfmpegVideo>();
  if (!video->Open(path, kind, width, height, quality, error)) return nullptr;
  return video;
}
