// show-record --video as its users run it, each file decoded here with FFmpeg's libraries and
// checked against the frames the recorder wrote: the lossless file byte for byte and to the
// millisecond, the lossy ones for their streams, length and fidelity.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "app/show-record/video_size.h"
#include "platform/presentation.h"
#include "platform/sharp_picture.h"
#include "tests/bmp_writer.h"
#include "tests/expected_show.h"
#include "tests/process.h"
#include "tests/show_fixture.h"
#include "web/wasm/i420.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using namespace expected;

constexpr int32_t kW = kScreenW, kH = kScreenH;

struct Decoded {
  bool ok = false;
  std::string error;
  int64_t frames = 0;
  int64_t durationMs = -1;  // of the container
};

// Every frame of `path`, as packed blue, green, red, unused bytes with its time in ms; the
// frames are `w` x `h`, the page's size unless told. `raw`, where given, sees each frame first
// as the decoder gives it.
Decoded Decode(const std::string& path,
               const std::function<void(const std::vector<uint8_t>&, int64_t)>& each,
               int32_t w = kW, int32_t h = kH,
               const std::function<void(const AVFrame&)>& raw = {}) {
  Decoded d;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    d.error = "cannot open " + path;
    return d;
  }
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> formatOwner(
      format, [](AVFormatContext* f) { avformat_close_input(&f); });
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    d.error = "no video stream in " + path;
    return d;
  }
  const AVStream* stream = format->streams[index];
  AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_decoder(stream->codecpar->codec_id));
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codecOwner(
      codec, [](AVCodecContext* c) { avcodec_free_context(&c); });
  avcodec_parameters_to_context(codec, stream->codecpar);
  if (avcodec_open2(codec, codec->codec, nullptr) < 0) {
    d.error = "cannot decode " + path;
    return d;
  }
  d.durationMs = format->duration * 1000 / AV_TIME_BASE;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;
  std::vector<uint8_t> page(static_cast<size_t>(w) * h * 4);
  auto drain = [&] {
    while (avcodec_receive_frame(codec, frame) == 0) {
      if (frame->width != w || frame->height != h) {
        d.error = path + " holds a frame of " + std::to_string(frame->width) + "x" +
                  std::to_string(frame->height);
        ++d.frames;
        continue;
      }
      if (raw) raw(*frame);
      if (frame->format == AV_PIX_FMT_BGR0) {
        for (int32_t y = 0; y < h; ++y)
          std::copy_n(frame->data[0] + y * frame->linesize[0], 4 * w, page.begin() + y * 4 * w);
      } else {
        // Back to full-range RGB by the colour tags the file carries.
        scaler = sws_getCachedContext(
            scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGR0,
            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        sws_setColorspaceDetails(scaler, sws_getCoefficients(space),
                                 frame->color_range == AVCOL_RANGE_JPEG,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        uint8_t* out[1] = {page.data()};
        const int stride = 4 * w;
        sws_scale(scaler, frame->data, frame->linesize, 0, h, out, &stride);
      }
      each(page,
           av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 1000}));
      ++d.frames;
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
    drain();
  }
  avcodec_send_packet(codec, nullptr);
  drain();
  sws_freeContext(scaler);
  av_frame_free(&frame);
  av_packet_free(&packet);
  d.ok = d.error.empty();
  return d;
}

// Peak signal-to-noise ratio over the colour bytes of two pages (or frames of one size), in dB.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 0;
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = static_cast<double>(a[i]) - b[i];
    squares += d * d;
  }
  const double mse = squares / static_cast<double>(a.size() / 4 * 3);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// How long frame `i` of a whole show lasts: its period, and the clock's one step a reading
// that the wait takes to see the period passed.
int64_t ExpectedDuration(int64_t i) {
  return IsCaption(i) ? kCaptionFrameMs : kFadeFrameMs;
}

// The show recorded once in each format by tests/record_videos.sh: its frame files with the
// lossless video, then each lossy video alone. Under ctest the fixture `videos` has recorded
// them for this and the browser's test, in the folder SHOW_VIDEOS names; run alone, the
// program records them itself.
class Recording : public ::testing::Environment {
 public:
  void SetUp() override {
    dir = std::make_unique<TempDir>();
    const char* shared = std::getenv("SHOW_VIDEOS");
    if (shared != nullptr && *shared != '\0') {
      videos = shared;
    } else {
      videos = dir->path + "/videos";
      const std::string log = dir->path + "/record.log";
      const int status =
          RunCommand({"bash", RECORD_VIDEOS, RECORD_BINARY, ASSET_DIR, videos}, 900s, {}, log);
      if (status != 0)
        ADD_FAILURE() << "tests/record_videos.sh exited " << status << ": " << ReadFile(log);
    }
    frames = fs::path(videos) / "frames";
  }
  void TearDown() override { dir.reset(); }
  static std::string Video(const std::string& ext) { return videos + "/show." + ext; }

  // A scratch folder of the program's own, and the recordings' folder.
  static inline std::unique_ptr<TempDir> dir;
  static inline std::string videos;
  static inline fs::path frames;
};
[[maybe_unused]] ::testing::Environment* const kRecording =
    ::testing::AddGlobalTestEnvironment(new Recording);

class VideoTest : public ::testing::Test {
 protected:
  static std::string Video(const std::string& ext) { return Recording::Video(ext); }
  static std::vector<uint8_t> Frame(int64_t i) {
    return ReadFramePixels((Recording::frames / FrameFileName(i)).string());
  }
};

TEST_F(VideoTest, TheLosslessVideoHoldsEveryFrameExactlyForItsDuration) {
  int32_t i = 0;
  int64_t expectedTime = 0;
  std::vector<int32_t> differing, mistimed;
  const Decoded d = Decode(Video("mkv"), [&](const std::vector<uint8_t>& page, int64_t ms) {
    const std::vector<uint8_t> frame = Frame(i);
    bool same = frame.size() == page.size();
    for (size_t b = 0; same && b < page.size(); ++b)
      same = b % 4 == 3 || frame[b] == page[b];  // the colour bytes
    if (!same) differing.push_back(i);
    if (ms != expectedTime) mistimed.push_back(i);
    if (i < kShowFrames) expectedTime += ExpectedDuration(i);
    ++i;
  });
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.frames, kShowFrames);
  EXPECT_TRUE(differing.empty()) << differing.size() << " frames differ, the first "
                                 << differing.front();
  EXPECT_TRUE(mistimed.empty()) << mistimed.size() << " frames start late or early, the first "
                                << mistimed.front();
  EXPECT_EQ(d.durationMs, expectedTime);
  EXPECT_EQ(expectedTime, kShowMs);
  EXPECT_FALSE(fs::exists(Recording::frames / FrameFileName(kShowFrames)));
}

// What --schedule says of each frame is what the video shows there: the model of that fade level
// or caption weight, made from the project's art read by the tests' own reader.
TEST_F(VideoTest, TheScheduleNamesWhatEachFrameOfTheVideoShows) {
  ShowArt own;
  own.background = ReadBmp24(std::string(ASSET_DIR) + "/tavren1.bmp");
  own.sheet = ReadBmp24(std::string(ASSET_DIR) + "/tavren2.bmp");
  const std::string log = Recording::dir->path + "/schedule.log";
  ASSERT_EQ(RunCommand({RECORD_BINARY, "--schedule"}, 20s, {}, log), 0);
  std::vector<std::vector<uint8_t>> said;
  std::istringstream lines(ReadFile(log));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string index, phase, what;
    int32_t a = 0, b = 0;
    words >> index >> phase >> what >> a;
    if (phase == "caption") {
      words >> what >> b;
      said.push_back(RgbOf(CaptionFrame(own, a, b)));
    } else {
      said.push_back(RgbOf(FadeFrame(own, a)));
    }
  }
  int64_t i = 0;
  std::vector<int64_t> differing;
  const Decoded d = Decode(Video("mkv"), [&](const std::vector<uint8_t>& page, int64_t) {
    if (i >= static_cast<int64_t>(said.size()) || RgbOf(page) != said[i]) differing.push_back(i);
    ++i;
  });
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(static_cast<int64_t>(said.size()), d.frames);
  EXPECT_TRUE(differing.empty()) << differing.size()
                                 << " frames are not as the schedule says, the first "
                                 << differing.front();
}

struct LossyCase {
  const char* ext;
  const char* codec;
  const char* profile;
};

class LossyVideoTest : public VideoTest, public ::testing::WithParamInterface<LossyCase> {};

// The stream as ffprobe reports it, a "key": value a line.
std::string Probe(const std::string& path, const std::string& log) {
  RunCommand({"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path}, 60s,
             {}, log);
  return ReadFile(log);
}

TEST_P(LossyVideoTest, HoldsTheWholeShowAtTheRightSizeAndFidelity) {
  const LossyCase c = GetParam();
  const std::string missing = MissingTools({"ffprobe"});
  ASSERT_TRUE(missing.empty()) << "missing " << missing;
  const std::string json = Probe(Video(c.ext), Recording::dir->path + "/probe.json");
  for (const std::string& field :
       {std::string("\"codec_name\": \"") + c.codec + "\"",
        std::string("\"profile\": \"") + c.profile + "\"", "\"width\": " + std::to_string(kW),
        "\"height\": " + std::to_string(kH), std::string("\"pix_fmt\": \"yuv420p\""),
        std::string("\"color_range\": \"tv\""), std::string("\"color_space\": \"bt709\""),
        std::string("\"color_primaries\": \"bt709\""),
        std::string("\"color_transfer\": \"bt709\"")})
    EXPECT_NE(json.find(field), std::string::npos) << field << " not in\n" << json;

  std::vector<double> psnr;
  // The line through the decoded colour bytes against the recorded ones, fitted by least squares
  // over every 8th frame: the video's colours are the frames', level for level, so its slope is
  // 1 and it passes through 0. Full-range bytes taken as limited range come back stretched by
  // 255 / 219 about 16, which the fidelity above may not show.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  int32_t i = 0;
  const Decoded d = Decode(Video(c.ext), [&](const std::vector<uint8_t>& page, int64_t) {
    const std::vector<uint8_t> frame = Frame(i);
    psnr.push_back(Psnr(frame, page));
    if (i++ % 8 == 0)
      for (size_t b = 0; b < frame.size(); ++b) {
        if (b % 4 == 3) continue;
        const double x = frame[b], y = page[b];
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
      }
  });
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.frames, kShowFrames);
  EXPECT_NEAR(d.durationMs, kShowMs, kCaptionFrameMs);
  std::vector<double> sorted = psnr;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_FALSE(sorted.empty());
  EXPECT_GE(sorted.front(), 40.0) << "frame "
                                  << (std::min_element(psnr.begin(), psnr.end()) - psnr.begin());
  ASSERT_GT(n * sxx - sx * sx, 0.0) << "the frames have no spread of colours to fit";
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double offset = (sy - slope * sx) / n;
  EXPECT_NEAR(slope, 1.0, 0.03);
  EXPECT_NEAR(offset, 0.0, 2.0);
  std::cout << c.ext << ": PSNR min " << sorted.front() << " dB, median "
            << sorted[sorted.size() / 2] << " dB, " << fs::file_size(Video(c.ext))
            << " bytes; colours fit with slope " << slope << ", offset " << offset << "\n";
}

INSTANTIATE_TEST_SUITE_P(Formats, LossyVideoTest,
                         ::testing::Values(LossyCase{"webm", "vp9", "Profile 0"},
                                           LossyCase{"mp4", "h264", "High"}),
                         [](const auto& info) { return std::string(info.param.ext); });

// The index ahead of the pictures, so that the file plays while it loads.
TEST_F(VideoTest, TheMp4IndexComesFirst) {
  const std::string bytes = ReadFile(Video("mp4"));
  const size_t moov = bytes.find("moov"), mdat = bytes.find("mdat");
  ASSERT_NE(moov, std::string::npos);
  ASSERT_NE(mdat, std::string::npos);
  EXPECT_LT(moov, mdat);
}

// The video holds the frames the run presented, and the exit status is the run's; a name is a
// file name whatever its first character.
TEST(VideoRunTest, EndsAsTheRunDoes) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    int64_t frames;  // in the video; -1: no video
    const char* output;
    const char* file = "-a.mkv";
  };
  const Case cases[] = {
      {{"--escape-at", "5"}, 0, 5, "5 frames"},
      // Escape seen straight after the fifth frame's present, before its wait: MP4 drops a last
      // frame that lasts no time.
      {{"--escape-at", "5"}, 0, 5, "5 frames", "-a.mp4"},
      {{"--fail", "Flip:3"}, 1, 2, "Flip"},
      {{"--assets", "/nonexistent"}, 1, 0, "no video was written"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string log = dir.path + "/log";
    // Run in the directory, so that the file's name begins with "-".
    std::vector<std::string> argv = {"env",      "-C",      dir.path,  RECORD_BINARY,
                                     "--assets", ASSET_DIR, "--video", c.file};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const int status = RunCommand(argv, 60s, {}, log);
    const std::string output = ReadFile(log);
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back() + " " + c.file + ": " + output);
    EXPECT_EQ(status, c.status);
    EXPECT_NE(output.find(c.output), std::string::npos);
    const std::string video = dir.path + "/" + c.file;
    if (c.frames == 0) {
      EXPECT_FALSE(fs::exists(video));
      continue;
    }
    const Decoded d = Decode(video, [](const std::vector<uint8_t>&, int64_t) {});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.frames, c.frames);
  }
}

// A cue as ffmpeg reads it back, converted to SubRip: its times in ms, its text as it stands.
struct ReadCue {
  int64_t startMs, endMs;
  std::string text;
};

std::vector<ReadCue> CuesByFfmpeg(const std::string& path, const std::string& work) {
  const std::string srt = work + "/read.srt", log = work + "/read.log";
  fs::remove(srt);
  EXPECT_EQ(RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:s:0", "-f", "srt", srt},
                       60s, {}, log),
            0)
      << path << ": " << ReadFile(log);
  std::vector<ReadCue> cues;
  std::istringstream lines(ReadFile(srt));
  for (std::string number, times, text, blank; std::getline(lines, number);) {
    std::getline(lines, times);
    std::getline(lines, text);
    std::getline(lines, blank);
    int h1, m1, s1, ms1, h2, m2, s2, ms2;
    EXPECT_EQ(std::sscanf(times.c_str(), "%d:%d:%d,%d --> %d:%d:%d,%d", &h1, &m1, &s1, &ms1, &h2,
                          &m2, &s2, &ms2),
              8)
        << times;
    cues.push_back({((h1 * 60 + m1) * 60 + s1) * 1000LL + ms1,
                    ((h2 * 60 + m2) * 60 + s2) * 1000LL + ms2, text});
  }
  return cues;
}

// The project's words, a line a band, read here apart from the program's reader.
std::vector<std::string> ProjectWords() {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(std::string(ASSET_DIR) + "/captions.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(VideoTest, EachVideoHoldsOneSubtitleStreamInItsContainersCodec) {
  const std::string missing = MissingTools({"ffprobe"});
  ASSERT_TRUE(missing.empty()) << "missing " << missing;
  for (const auto& [ext, codec] : std::vector<std::pair<std::string, std::string>>{
           {"webm", "webvtt"}, {"mp4", "mov_text"}, {"mkv", "subrip"}}) {
    const std::string log = Recording::dir->path + "/streams.log";
    ASSERT_EQ(RunCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name",
                          "-of", "csv=p=0", Video(ext)},
                         60s, {}, log),
              0)
        << ReadFile(log);
    const std::string streams = ReadFile(log);
    EXPECT_EQ(std::count(streams.begin(), streams.end(), '\n'), 2) << ext << ": " << streams;
    EXPECT_NE(streams.find(codec + ",subtitle\n"), std::string::npos) << ext << ": " << streams;
  }
}

// Every cue, read back by ffmpeg from each video and from the two files, is its band's line,
// in order, from the start of the band's first frame of weight 1 to the start of the frame of
// weight 0 that follows its last: as the show's rules time the frames, and as the lossless
// video's own time stamps have them, each to the millisecond.
TEST_F(VideoTest, TheCuesAreTheLinesTimedByTheFramesThatShowThem) {
  const std::string missing = MissingTools({"ffmpeg"});
  ASSERT_TRUE(missing.empty()) << "missing " << missing;
  std::vector<int64_t> stamps;  // of the lossless video's frames
  const Decoded d =
      Decode(Video("mkv"), [&](const std::vector<uint8_t>&, int64_t ms) { stamps.push_back(ms); });
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(static_cast<int64_t>(stamps.size()), kShowFrames);
  std::vector<int64_t> ruled;  // each frame's start by the rules
  for (int64_t i = 0, t = 0; i < kShowFrames; t += ExpectedDuration(i++)) ruled.push_back(t);
  const std::vector<std::string> words = ProjectWords();
  ASSERT_EQ(words.size(), static_cast<size_t>(kBands));
  for (const std::string ext : {"webm", "mp4", "mkv", "vtt", "srt"}) {
    const std::vector<ReadCue> cues = CuesByFfmpeg(Video(ext), Recording::dir->path);
    ASSERT_EQ(cues.size(), static_cast<size_t>(kBands)) << ext;
    for (int32_t b = 1; b <= kBands; ++b) {
      const ReadCue& cue = cues[b - 1];
      const int64_t first = CaptionFrameIndex(b, 1), after = CaptionFrameIndex(b, 0, true);
      EXPECT_EQ(cue.text, words[b - 1]) << ext << " band " << b;
      EXPECT_LE(std::abs(cue.startMs - ruled[first]), 1) << ext << " band " << b;
      EXPECT_LE(std::abs(cue.endMs - ruled[after]), 1) << ext << " band " << b;
      EXPECT_LE(std::abs(cue.startMs - stamps[first]), 1) << ext << " band " << b;
      EXPECT_LE(std::abs(cue.endMs - stamps[after]), 1) << ext << " band " << b;
    }
  }
}

// Every packet of the streams other than the picture (the captions' words), with its times.
std::vector<std::tuple<int, int64_t, int64_t, std::string>> OtherPackets(const std::string& path) {
  std::vector<std::tuple<int, int64_t, int64_t, std::string>> packets;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return packets;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    const AVStream* stream = format->streams[packet->stream_index];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
      packets.emplace_back(stream->codecpar->codec_type,
                           av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000}),
                           av_rescale_q(packet->duration, stream->time_base, AVRational{1, 1000}),
                           std::string(reinterpret_cast<const char*>(packet->data), packet->size));
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return packets;
}

// Each sample of the MP4's text track, as the file stores it, is its words' UTF-8 length in two
// bytes, big-endian, then those bytes as they stand: the lines in order, the gaps between them
// empty samples. ffmpeg's reader takes the shorter of that length and the sample's, so a length
// too long or in the other order reads back the same; a player that trusts it does not.
TEST_F(VideoTest, EachMp4TextSampleIsItsWordsLengthThenItsWords) {
  const std::vector<std::string> words = ProjectWords();
  std::vector<std::string> texts;
  for (const auto& [type, start, duration, sample] : OtherPackets(Video("mp4"))) {
    ASSERT_EQ(type, AVMEDIA_TYPE_SUBTITLE);
    ASSERT_GE(sample.size(), 2u) << "a sample at " << start << " ms";
    const size_t said = static_cast<uint8_t>(sample[0]) << 8 | static_cast<uint8_t>(sample[1]);
    EXPECT_EQ(said, sample.size() - 2) << "the sample at " << start << " ms";
    if (sample.size() > 2) texts.push_back(sample.substr(2));
  }
  EXPECT_EQ(texts, words);
}

// The H.264 encoder writes the settings it was given into the stream: --quality reaches it as
// its constant quality, to the nearest step of its 0 to 51 (here 25.5 and 50.49).
TEST(VideoRunTest, TheEncoderIsGivenTheQualityAsked) {
  for (const auto& [quality, setting] : std::vector<std::pair<const char*, const char*>>{
           {"50", " crf=26.0 "}, {"1", " crf=50.0 "}}) {
    TempDir dir;
    const std::string video = dir.path + "/q.mp4";
    ASSERT_EQ(RunCommand({RECORD_BINARY, "--assets", ASSET_DIR, "--video", video, "--quality",
                          quality, "--escape-at", "3"},
                         60s, {}, dir.path + "/log"),
              0)
        << ReadFile(dir.path + "/log");
    EXPECT_NE(ReadFile(video).find(setting), std::string::npos) << quality << ": no" << setting;
  }
}

// SIGINT, SIGTERM and SIGHUP, each sent once frame-100.bmp exists, during --out and --video of
// each format: the video is finished with the frames presented so far and plays, as ffprobe
// counts them, every one of them (the last too, whose wait the stop cut short); no temporary
// file is left; the program dies by the signal.
class VideoStopSignal : public ::testing::TestWithParam<std::tuple<int, const char*>> {};

TEST_P(VideoStopSignal, FinishesTheVideoWithThePresentedFramesThenDiesByIt) {
  const auto [signal, ext] = GetParam();
  const std::string missing = MissingTools({"ffprobe"});
  ASSERT_TRUE(missing.empty()) << "missing " << missing;
  TempDir dir;
  const fs::path out = fs::path(dir.path) / "frames";
  const fs::path video = fs::path(dir.path) / (std::string("show.") + ext);
  const int status = RunAndSignalOnceThere(
      {RECORD_BINARY, "--assets", ASSET_DIR, "--out", out.string(), "--video", video.string()},
      (out / FrameFileName(100)).string(), signal, 240s, dir.path + "/run.log");
  const std::string output = ReadFile(dir.path + "/run.log");
  EXPECT_EQ(status, 128 + signal) << output;
  int64_t frames = 0;
  while (fs::exists(out / FrameFileName(frames))) ++frames;
  EXPECT_GT(frames, 100);
  EXPECT_LT(frames, kShowFrames);
  EXPECT_NE(output.find("stopped by signal " + std::to_string(signal) + " (" + strsignal(signal) +
                        ") after " + std::to_string(frames) + " frames\n"),
            std::string::npos)
      << output;
  for (const fs::path& folder : {fs::path(dir.path), out})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  std::istringstream trace(ReadFile((out / "trace.txt").string()));
  std::string line, last;
  while (std::getline(trace, line)) last = line;
  EXPECT_EQ(last.rfind("end signal=" + std::to_string(signal) + " ", 0), 0u) << last;
  const std::string log = dir.path + "/probe.log";
  ASSERT_EQ(RunCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                        "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", video.string()},
                       60s, {}, log),
            0)
      << ReadFile(log);
  EXPECT_EQ(ReadFile(log), std::to_string(frames) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, VideoStopSignal,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP),
                                            ::testing::Values("mkv", "webm", "mp4")),
                         [](const auto& info) {
                           return std::string(sigabbrev_np(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param);
                         });

// The video's bytes wait in FFmpeg's buffer until the file is finished: under a size limit of
// 15 blocks, all but the last few hundred bytes of these three frames, the failure comes as it
// is finished, and no video is left; whether the shell ignored SIGXFSZ or left it as it comes,
// which would end the run with no word.
TEST(VideoRunTest, AVideoWhoseLastBytesDoNotFitIsNotLeft) {
  for (const char* signal : {"--ignore-signal=XFSZ", "--default-signal=XFSZ"}) {
    TempDir dir;
    const std::string log = dir.path + "/log", video = dir.path + "/out/show.mkv";
    fs::create_directory(dir.path + "/out");
    const int status =
        RunCommand({"env", signal, "/bin/sh", "-c", "ulimit -f 15; exec \"$0\" \"$@\"",
                    RECORD_BINARY, "--assets", ASSET_DIR, "--video", video, "--escape-at", "3"},
                   60s, {}, log);
    const std::string output = ReadFile(log);
    EXPECT_EQ(status, 1) << signal << ": " << output;
    EXPECT_EQ(output, "show-record: cannot write " + video + ": File too large\n") << signal;
    EXPECT_TRUE(fs::is_empty(dir.path + "/out"))
        << signal << ": a video or its temporary file is left";
  }
}

// A link at the video's name is replaced by the video, as the frame files and the trace replace
// theirs: whatever it points at, a file, a folder or nothing, is left as it was.
TEST(VideoRunTest, ALinkAtItsNameIsReplacedNotFollowed) {
  for (const char* target : {"victim", "folder", "missing"}) {
    TempDir dir;
    const fs::path video = fs::path(dir.path) / "show.mkv";
    SaveFile(dir.path + "/victim", {'k', 'e', 'e', 'p'});
    fs::create_directory(dir.path + "/folder");
    fs::create_symlink(target, video);
    const std::string log = dir.path + "/log";
    const int status = RunCommand(
        {RECORD_BINARY, "--assets", ASSET_DIR, "--video", video.string(), "--escape-at", "3"}, 60s,
        {}, log);
    SCOPED_TRACE(std::string("a link to ") + target + ": " + ReadFile(log));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::is_symlink(video));
    EXPECT_TRUE(fs::is_regular_file(video));
    EXPECT_EQ(ReadFile(dir.path + "/victim"), "keep");
    EXPECT_TRUE(fs::is_empty(dir.path + "/folder"));
    EXPECT_FALSE(fs::exists(dir.path + "/missing"));
    const Decoded d = Decode(video.string(), [](const std::vector<uint8_t>&, int64_t) {});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.frames, 3);
  }
}

TEST(VideoRunTest, RefusesWhatItCannotWrite) {
  struct Case {
    const char* file;
    int status;
    const char* output;
  };
  const Case cases[] = {
      {"show.avi", 2, ".webm, .mp4 or .mkv"},
      {"show", 2, ".webm, .mp4 or .mkv"},
      {"/nonexistent/show.webm", 1,
       "cannot write /nonexistent/show.webm: cannot open the folder /nonexistent: No such file "
       "or directory"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string log = dir.path + "/log";
    const int status =
        RunCommand({RECORD_BINARY, "--assets", ASSET_DIR, "--video", c.file}, 60s, {}, log);
    const std::string output = ReadFile(log);
    EXPECT_EQ(status, c.status) << c.file << ": " << output;
    EXPECT_NE(output.find(c.output), std::string::npos) << c.file << ": " << output;
  }
}

// --- The show at a viewer's size: 1920 x 1080, recorded once for the whole program. The
// lossless file in each scaling (nearest and sharp up to the second caption, integer whole),
// and the lossy ones whole at the default scaling.
constexpr int32_t kFullW = 1920, kFullH = 1080;

class SizedRecording : public ::testing::Environment {
 public:
  void SetUp() override {
    dir = std::make_unique<TempDir>();
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"integer.mkv", {"--scale", "integer", "--out", Video("frames")}},
        {"nearest.mkv", {"--scale", "nearest", "--escape-at", "80"}},
        {"sharp.mkv", {"--escape-at", "80"}},
        {"sharp.webm", {}},
        {"sharp.mp4", {}},
    };
    for (const auto& [name, options] : runs) {
      std::vector<std::string> argv = {RECORD_BINARY, "--assets", ASSET_DIR, "--video",
                                       Video(name),   "--size",   "1080p"};
      argv.insert(argv.end(), options.begin(), options.end());
      status.push_back(RunCommand(argv, 300s, {}, dir->path + "/" + name + ".log"));
    }
  }
  void TearDown() override { dir.reset(); }
  static std::string Video(const std::string& name) { return dir->path + "/" + name; }

  static inline std::unique_ptr<TempDir> dir;
  static inline std::vector<int> status;
};
[[maybe_unused]] ::testing::Environment* const kSizedRecording =
    ::testing::AddGlobalTestEnvironment(new SizedRecording);

// A frame of the full size, black, with `pixel(x, y)` giving the page pixel of each point of
// the rectangle `place` (or null to draw nothing there).
std::vector<uint8_t> FrameOf(const Placement& place,
                             const std::function<const uint8_t*(int32_t, int32_t)>& pixel) {
  std::vector<uint8_t> frame(static_cast<size_t>(kFullW) * kFullH * 4, 0);
  for (int32_t y = place.y; y < place.y + place.height; ++y)
    for (int32_t x = place.x; x < place.x + place.width; ++x)
      std::copy_n(pixel(x - place.x, y - place.y), 3,
                  &frame[(static_cast<size_t>(y) * kFullW + x) * 4]);
  return frame;
}

// Whether two frames have the same colour bytes.
bool SameColours(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (i % 4 != 3 && a[i] != b[i]) return false;
  return true;
}

// The page placed on the full frame as the screen does it on the processor, from the core's
// placement: by nearest pixels, each frame pixel's centre in a page pixel's area, or sharp.
std::vector<uint8_t> ScreenModel(const std::vector<uint8_t>& page, Scale scale) {
  const Placement place = PlacePage(kFullW, kFullH, scale);
  if (scale != Scale::Sharp)
    return FrameOf(place, [&](int32_t x, int32_t y) {
      const int64_t px = (2 * int64_t{x} + 1) * kW / (2 * int64_t{place.width});
      const int64_t py = (2 * int64_t{y} + 1) * kH / (2 * int64_t{place.height});
      return &page[static_cast<size_t>(py * kW + px) * 4];
    });
  SharpPicture sharp(place.width, place.height, place.multiple);
  std::vector<uint8_t> picture(static_cast<size_t>(place.width) * place.height * 4);
  sharp.Draw(page.data(), kW * 4, picture.data(), place.width * 4);
  return FrameOf(place, [&](int32_t x, int32_t y) {
    return &picture[(static_cast<size_t>(y) * place.width + x) * 4];
  });
}

class SizedVideoTest : public VideoTest {
 protected:
  static std::string Sized(const std::string& name) { return SizedRecording::Video(name); }
};

TEST_F(SizedVideoTest, EachRunEndsAsTheShowDoes) {
  EXPECT_EQ(SizedRecording::status, (std::vector<int>{0, 0, 0, 0, 0}));
}

// Integer scaling at 1920 x 1080 is the page twice over in each direction, 1280 x 960, in the
// middle, black around it: worked out by hand, for every frame and at every frame's time.
TEST_F(SizedVideoTest, IntegerIsEachPageTwiceOverOnBlackForItsDuration) {
  int32_t i = 0;
  int64_t expectedTime = 0;
  std::vector<int32_t> differing, mistimed;
  const Decoded d = Decode(
      Sized("integer.mkv"),
      [&](const std::vector<uint8_t>& frame, int64_t ms) {
        const std::vector<uint8_t> page = Frame(i);
        const std::vector<uint8_t> expected =
            FrameOf(Placement{320, 60, 1280, 960, 2}, [&](int32_t x, int32_t y) {
              return &page[(static_cast<size_t>(y / 2) * kW + x / 2) * 4];
            });
        if (!SameColours(frame, expected)) differing.push_back(i);
        if (ms != expectedTime) mistimed.push_back(i);
        if (i < kShowFrames) expectedTime += ExpectedDuration(i);
        ++i;
      },
      kFullW, kFullH);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.frames, kShowFrames);
  EXPECT_TRUE(differing.empty()) << differing.size() << " frames differ, the first "
                                 << differing.front();
  EXPECT_TRUE(mistimed.empty()) << mistimed.size() << " frames start late or early, the first "
                                << mistimed.front();
  EXPECT_EQ(d.durationMs, kShowMs);
}

// --out's frame files of a sized run stay the pages, as those of a run without --size.
TEST_F(SizedVideoTest, TheFrameFilesStayThePages) {
  std::vector<int32_t> differing;
  for (int32_t i = 0; i < kShowFrames; ++i)
    if (ReadFile(Sized("frames/" + FrameFileName(i))) !=
        ReadFile((Recording::frames / FrameFileName(i)).string()))
      differing.push_back(i);
  EXPECT_TRUE(differing.empty()) << differing.size() << " frame files differ, the first "
                                 << differing.front();
  EXPECT_FALSE(fs::exists(Sized("frames/" + FrameFileName(kShowFrames))));
}

class PlacedScaleTest : public SizedVideoTest, public ::testing::WithParamInterface<Scale> {};

// Nearest and sharp frames are what a full screen of 1920 x 1080 shows of each page, where the
// screen makes the picture on the processor.
TEST_P(PlacedScaleTest, EachFrameIsTheCoresPlacementOfItsPage) {
  const Scale scale = GetParam();
  int32_t i = 0;
  std::vector<int32_t> differing;
  const Decoded d = Decode(
      Sized(std::string(ScaleName(scale)) + ".mkv"),
      [&](const std::vector<uint8_t>& frame, int64_t) {
        if (!SameColours(frame, ScreenModel(Frame(i), scale))) differing.push_back(i);
        ++i;
      },
      kFullW, kFullH);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.frames, kFirstCaption + kFramesPerBand);  // into the second caption
  EXPECT_TRUE(differing.empty()) << differing.size() << " frames differ, the first "
                                 << differing.front();
}

INSTANTIATE_TEST_SUITE_P(Scales, PlacedScaleTest, ::testing::Values(Scale::Nearest, Scale::Sharp),
                         [](const auto& info) { return std::string(ScaleName(info.param)); });

class SizedLossyTest : public SizedVideoTest, public ::testing::WithParamInterface<const char*> {};

// The WebM and the MP4 at 1080p: that size with the colour tags, the 640 x 480 file's frames at
// the same times, its length and its other streams; the sharp picture kept faithfully.
TEST_P(SizedLossyTest, HasTheSizeAndThePageSizedFilesTimesAndStreams) {
  const std::string ext = GetParam();
  const std::string missing = MissingTools({"ffprobe"});
  ASSERT_TRUE(missing.empty()) << "missing " << missing;
  const std::string sized = Sized("sharp." + ext);
  const std::string json = Probe(sized, SizedRecording::dir->path + "/probe.json");
  for (const std::string& field :
       {"\"width\": " + std::to_string(kFullW), "\"height\": " + std::to_string(kFullH),
        std::string("\"pix_fmt\": \"yuv420p\""), std::string("\"color_space\": \"bt709\""),
        std::string("\"color_primaries\": \"bt709\""),
        std::string("\"color_transfer\": \"bt709\"")})
    EXPECT_NE(json.find(field), std::string::npos) << field << " not in\n" << json;

  std::vector<int64_t> pageTimes, sizedTimes;
  const Decoded page =
      Decode(Video(ext), [&](const std::vector<uint8_t>&, int64_t ms) { pageTimes.push_back(ms); });
  ASSERT_TRUE(page.ok) << page.error;
  std::vector<double> psnr;
  const Decoded d = Decode(
      sized,
      [&](const std::vector<uint8_t>& frame, int64_t ms) {
        // A sample through every phase: fade-in, each caption, fade-out.
        if (sizedTimes.size() % 9 == 0)
          psnr.push_back(Psnr(
              frame, ScreenModel(Frame(static_cast<int64_t>(sizedTimes.size())), Scale::Sharp)));
        sizedTimes.push_back(ms);
      },
      kFullW, kFullH);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.frames, kShowFrames);
  EXPECT_EQ(sizedTimes, pageTimes);
  EXPECT_EQ(d.durationMs, page.durationMs);
  EXPECT_TRUE(OtherPackets(sized) == OtherPackets(Video(ext)));
  ASSERT_FALSE(psnr.empty());
  const auto worst = std::min_element(psnr.begin(), psnr.end());
  EXPECT_GE(*worst, 40.0) << "frame " << (worst - psnr.begin()) * 9;
  std::cout << ext << " at 1080p: PSNR min " << *worst << " dB, " << fs::file_size(sized)
            << " bytes\n";
}

INSTANTIATE_TEST_SUITE_P(Formats, SizedLossyTest, ::testing::Values("webm", "mp4"),
                         [](const auto& info) { return std::string(info.param); });

// --- The 4:2:0 formats on art of the tests' own: stripes of grey at both ends of the levels,
// and a first caption band that is one red block, from the band's column 20 to 84 (the page's
// 200 to 264).
constexpr int32_t kStripeLevels[] = {0, 1, 2, 4, 251, 253, 254, 255};
constexpr int32_t kStripeW = kW / 8;

void SaveStripedArt(const std::string& dir) {
  ShowArt art;
  art.background.width = kW, art.background.height = kH;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      art.background.rgb.push_back(0x010101u * static_cast<uint32_t>(kStripeLevels[x / kStripeW]));
  art.sheet = Picture{kStripW, kSheetH,
                      std::vector<uint32_t>(static_cast<size_t>(kStripW) * kSheetH, 0xFFFFFF)};
  for (int32_t y = 0; y < kStripH; ++y)
    for (int32_t x = 20; x < 84; ++x)
      art.sheet.rgb[static_cast<size_t>(y) * kStripW + x] = 0xFF0000;
  art.Save(dir);
}

// At the page's own size the pages' full-range bytes become limited-range video, FFmpeg's
// converter making it or, with --size, the recorder's own: either comes back level for level
// at both ends, where a range or an offset a little off shows first. Each stripe of the last
// frame of the fade-in (the background as it stands) is its level through limited range's 219
// steps and back, within half a level.
TEST(VideoOwnArtTest, NearBlackAndNearWhiteKeepThePagesLevels) {
  TempDir dir;
  SaveStripedArt(dir.path);
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"mp4", {}}, {"webm", {}}, {"mp4", {"--size", "640x480"}}};
  for (const auto& [ext, options] : cases) {
    const std::string video = dir.path + "/levels." + ext, log = dir.path + "/log";
    std::vector<std::string> argv = {RECORD_BINARY,
                                     "--assets",
                                     dir.path,
                                     "--video",
                                     video,
                                     "--escape-at",
                                     std::to_string(kFirstCaption)};
    argv.insert(argv.end(), options.begin(), options.end());
    const std::string run = std::string(ext) + (options.empty() ? "" : " " + options[1]);
    ASSERT_EQ(RunCommand(argv, 60s, {}, log), 0) << run << ": " << ReadFile(log);
    std::vector<uint8_t> last;
    const Decoded d =
        Decode(video, [&](const std::vector<uint8_t>& page, int64_t) { last = page; });
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.frames, kFirstCaption) << run;
    for (int32_t s = 0; s < 8; ++s) {
      const int32_t level = kStripeLevels[s];
      const double luma = std::round(16 + 219.0 * level / 255);
      const double back = std::round((luma - 16) * 255 / 219);
      // The stripe's middle, away from the colour samples it shares with its neighbours.
      double sum = 0, n = 0;
      for (int32_t y = 8; y < kH - 8; ++y)
        for (int32_t x = s * kStripeW + 8; x < (s + 1) * kStripeW - 8; ++x)
          for (int32_t k = 0; k < 3; ++k, ++n)
            sum += last[(static_cast<size_t>(y) * kW + x) * 4 + k];
      EXPECT_NEAR(sum / n, back, 0.5) << run << ": the stripe of level " << level;
    }
  }
}

// The page's Save video hands its encoder the same limited range, made by the page's own
// converter: each grey level's luma is 16 + 219/255 of it, rounded, and its colour samples 128.
TEST(VideoOwnArtTest, ThePagesEncoderFramesKeepTheLevelsToo) {
  for (const int32_t level : kStripeLevels) {
    const std::vector<uint8_t> page(2 * 2 * 4, static_cast<uint8_t>(level));
    std::vector<uint8_t> i420;
    PageToI420(page.data(), 2, 2, i420);
    const auto luma = static_cast<uint8_t>(std::lround(16 + 219.0 * level / 255));
    EXPECT_EQ(i420, (std::vector<uint8_t>{luma, luma, luma, luma, 128, 128})) << "level " << level;
  }
}

// A caption frame changes the band's block alone; on a frame of 642 x 480 the page sits a
// column in, so that change ends on an odd column, and its last column shares its colour
// samples with one the change leaves. Recorded losslessly (--quality 100), every frame's three
// planes are those of its page drawn whole on a frame of its own.
TEST(VideoOwnArtTest, AChangeEndingOnAnOddColumnIsTheFrameDrawnWhole) {
  TempDir dir;
  SaveStripedArt(dir.path);
  const VideoSize size{642, 480};
  const fs::path video = fs::path(dir.path) / "odd.mp4", frames = fs::path(dir.path) / "frames";
  const std::string log = dir.path + "/log";
  ASSERT_EQ(RunCommand({RECORD_BINARY, "--assets", dir.path, "--video", video.string(), "--size",
                        "642x480", "--quality", "100", "--out", frames.string(), "--escape-at",
                        std::to_string(kFirstCaption + 4)},
                       60s, {}, log),
            0)
      << ReadFile(log);
  int64_t i = 0;
  std::vector<int64_t> differing;
  const Decoded d = Decode(
      video.string(), [](const std::vector<uint8_t>&, int64_t) {}, size.width, size.height,
      [&](const AVFrame& decoded) {
        ASSERT_EQ(decoded.format, AV_PIX_FMT_YUV420P);
        const int32_t w[3] = {size.width, size.width / 2, size.width / 2};
        const int32_t h[3] = {size.height, size.height / 2, size.height / 2};
        std::vector<uint8_t> planes[3];
        uint8_t* into[3];
        for (int p = 0; p < 3; ++p) {
          planes[p].resize(static_cast<size_t>(w[p]) * h[p]);
          into[p] = planes[p].data();
        }
        PlacedPages whole(size, Scale::Sharp);
        whole.Write(ReadFramePixels((frames / FrameFileName(i)).string()), into, w, true);
        bool same = true;
        for (int p = 0; p < 3; ++p)
          for (int32_t y = 0; y < h[p]; ++y)
            same = same &&
                   std::equal(planes[p].begin() + static_cast<ptrdiff_t>(y) * w[p],
                              planes[p].begin() + static_cast<ptrdiff_t>(y + 1) * w[p],
                              decoded.data[p] + static_cast<ptrdiff_t>(y) * decoded.linesize[p]);
        if (!same) differing.push_back(i);
        ++i;
      });
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.frames, kFirstCaption + 2);  // into the first caption
  EXPECT_TRUE(differing.empty()) << differing.size() << " frames differ, the first "
                                 << differing.front();
}

}  // namespace
