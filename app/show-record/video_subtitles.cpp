// The subtitle stream of show-record's videos: its codec parameters (for MP4, the timed text's
// sample description) made by FFmpeg's own encoder of the codec, so that players and ffmpeg
// read the track as one FFmpeg wrote; each cue's packet the codec's sample of the bare line.
#include "app/show-record/video_subtitles.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/backend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

// Each container's text codec, the one its muxer carries and players read there.
struct TextCodec {
  std::string_view container;
  AVCodecID codec;
};
constexpr std::array<TextCodec, 3> kTextCodecs{{
    {"webm", AV_CODEC_ID_WEBVTT},
    {"mp4", AV_CODEC_ID_MOV_TEXT},
    {"matroska", AV_CODEC_ID_SUBRIP},
}};

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The style the encoders are opened with: FFmpeg's own default, which its decoders read back
// as no style at all, so that a cue comes back as its bare line.
constexpr std::string_view kTextStyle =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// The codec's parameters as its FFmpeg encoder makes them, into `par`.
bool EncoderParameters(AVCodecID codec, AVCodecParameters* par, std::string& error) {
  const AVCodec* encoder = avcodec_find_encoder(codec);
  if (encoder == nullptr) {
    error = std::string("this FFmpeg has no ") + avcodec_get_name(codec) + " encoder";
    return false;
  }
  AVCodecContext* context = avcodec_alloc_context3(encoder);
  if (context == nullptr) {
    error = "out of memory";
    return false;
  }
  context->time_base = AVRational{1, 1000};
  context->subtitle_header = static_cast<uint8_t*>(av_mallocz(kTextStyle.size() + 1));
  int code = AVERROR(ENOMEM);
  if (context->subtitle_header != nullptr) {
    std::memcpy(context->subtitle_header, kTextStyle.data(), kTextStyle.size());
    context->subtitle_header_size = static_cast<int>(kTextStyle.size());
    code = avcodec_open2(context, encoder, nullptr);
    if (code >= 0) code = avcodec_parameters_from_context(par, context);
  }
  avcodec_free_context(&context);
  if (code < 0)
    error = std::string("cannot open the ") + encoder->name + " encoder: " + AvError(code);
  return code >= 0;
}

// A cue's text as the stream's packets carry it.
std::vector<uint8_t> Payload(AVCodecID codec, const std::string& text) {
  std::vector<uint8_t> bytes;
  if (codec == AV_CODEC_ID_WEBVTT) {
    const std::string escaped = words::WebVttCueText(text);
    bytes.assign(escaped.begin(), escaped.end());
  } else if (codec == AV_CODEC_ID_MOV_TEXT) {
    // A sample is the text's length in two bytes, big-endian, then the text: the words' room
    // bounds a line well below the 65,535 bytes that holds.
    static_assert(words::kLongestLine <= 0xFFFF);
    bytes = {static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size() & 0xFF)};
    bytes.insert(bytes.end(), text.begin(), text.end());
  } else {
    bytes.assign(text.begin(), text.end());
  }
  return bytes;
}

}  // namespace

VideoSubtitles::VideoSubtitles(AVFormatContext* format, AVStream* stream, const CaptionWords& words,
                               std::string path)
    : format_(format), stream_(stream), timer_(words.lines), path_(std::move(path)) {}

VideoSubtitles::~VideoSubtitles() {
  av_packet_free(&packet_);
}

std::unique_ptr<VideoSubtitles> VideoSubtitles::Add(AVFormatContext* format,
                                                    const CaptionWords& words,
                                                    const std::string& path, std::string& error) {
  if (!words.Any()) return nullptr;
  const TextCodec* kind = nullptr;
  for (const TextCodec& c : kTextCodecs)
    if (c.container == format->oformat->name) kind = &c;
  if (kind == nullptr) {
    error = "this show-record writes no subtitles in " + std::string(format->oformat->name) +
            " for " + path;
    return nullptr;
  }
  AVStream* stream = avformat_new_stream(format, nullptr);
  if (stream == nullptr) {
    error = "out of memory for " + path;
    return nullptr;
  }
  stream->time_base = AVRational{1, 1000};
  if (!EncoderParameters(kind->codec, stream->codecpar, error)) {
    error += " for " + path;
    return nullptr;
  }
  if (kind->codec == AV_CODEC_ID_MOV_TEXT) {
    // The text track covers the picture, as players place it.
    stream->codecpar->width = kDisplayWidth;
    stream->codecpar->height = kDisplayHeight;
  }
  auto subtitles = std::unique_ptr<VideoSubtitles>(new VideoSubtitles(format, stream, words, path));
  subtitles->packet_ = av_packet_alloc();
  if (subtitles->packet_ == nullptr) {
    error = "out of memory for " + path;
    return nullptr;
  }
  return subtitles;
}

bool VideoSubtitles::Frame(int64_t index, int64_t startMs, int64_t durationMs, std::string& error) {
  const std::optional<words::Cue> cue = timer_.Frame(BandShownIn(index), startMs, durationMs);
  return !cue || Write(*cue, error);
}

bool VideoSubtitles::Finish(std::string& error) {
  const std::optional<words::Cue> cue = timer_.Finish();
  return !cue || Write(*cue, error);
}

// A cue's packet, interleaved with the pictures by its time by the muxer.
bool VideoSubtitles::Write(const words::Cue& cue, std::string& error) {
  const std::vector<uint8_t> payload = Payload(stream_->codecpar->codec_id, cue.text);
  if (av_new_packet(packet_, static_cast<int>(payload.size())) < 0) {
    error = "out of memory for " + path_;
    return false;
  }
  std::memcpy(packet_->data, payload.data(), payload.size());
  packet_->pts = packet_->dts = cue.startMs;
  packet_->duration = cue.endMs - cue.startMs;
  packet_->flags |= AV_PKT_FLAG_KEY;
  packet_->stream_index = stream_->index;
  av_packet_rescale_ts(packet_, AVRational{1, 1000}, stream_->time_base);
  const int code = av_interleaved_write_frame(format_, packet_);
  av_packet_unref(packet_);
  if (code < 0) {
    error = "cannot write " + path_ + ": " + AvError(code);
    return false;
  }
  return true;
}
