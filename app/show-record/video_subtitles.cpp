// The subtitle stream of show-record's videos, through libavformat alone: the cues' text goes
// into the packets as each container's codec has it, with no encoder between.
#include "app/show-record/video_subtitles.h"

#include <algorithm>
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

// mov_text's sample description (3GPP timed text, 'tx3g'): no flags, centred at the bottom on
// no background, a default box; one style, white 18 px letters in font 1; and the font table,
// font 1 being "Serif". The MP4 writer puts it into the track's sample entry as it stands.
std::vector<uint8_t> TimedTextDescription() {
  std::vector<uint8_t> d = {
      0,    0,    0,    0,                         // display flags
      1,    0xFF,                                  // horizontal: centre; vertical: bottom
      0,    0,    0,    0,                         // background, RGBA
      0,    0,    0,    0,    0,   0,   0,   0,    // box: top, left, bottom, right
      0,    0,    0,    0,    0,   1,   0,   18,   // style: characters 0 to 0, font 1, plain, 18 px
      0xFF, 0xFF, 0xFF, 0xFF,                      // its colour, RGBA
      0,    0,    0,    18,   'f', 't', 'a', 'b',  // the font table box, 18 bytes
      0,    1,    0,    1,    5,   'S', 'e', 'r', 'i', 'f'  // one font: 1, "Serif"
  };
  return d;
}

// A cue's text as the stream's packets carry it.
std::vector<uint8_t> Payload(AVCodecID codec, const std::string& text) {
  std::vector<uint8_t> bytes;
  if (codec == AV_CODEC_ID_WEBVTT) {
    const std::string escaped = words::WebVttCueText(text);
    bytes.assign(escaped.begin(), escaped.end());
  } else if (codec == AV_CODEC_ID_MOV_TEXT) {
    // A sample is the text's length in two bytes, big-endian, then the text.
    const size_t n = std::min<size_t>(text.size(), 0xFFFF);
    bytes = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)};
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<ptrdiff_t>(n));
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
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_SUBTITLE;
  par->codec_id = kind->codec;
  if (kind->codec == AV_CODEC_ID_MOV_TEXT) {
    // The text track covers the picture, as players place it.
    par->width = kDisplayWidth;
    par->height = kDisplayHeight;
    const std::vector<uint8_t> description = TimedTextDescription();
    par->extradata =
        static_cast<uint8_t*>(av_mallocz(description.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) {
      error = "out of memory for " + path;
      return nullptr;
    }
    std::memcpy(par->extradata, description.data(), description.size());
    par->extradata_size = static_cast<int>(description.size());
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
