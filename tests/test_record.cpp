// show-record as its users run it: the frames it writes against the model, its trace of the
// calls and the clock, its end line on each road, and its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/expected_show.h"
#include "tests/hostile_words.h"
#include "tests/process.h"
#include "tests/show_fixture.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Recording {
  int status = -1;
  std::string output;  // standard output and error together
  std::vector<std::string> trace;
  fs::path dir;
};

// The recorder run on the show tests' art, saved once for the suite in `dir`.
class RecordTest : public ShowTest {
 protected:
  Recording Record(std::vector<std::string> arguments, bool testArt = true,
                   std::chrono::milliseconds limit = 120s, std::vector<std::string> prefix = {}) {
    Recording r;
    r.dir = fs::path(out.path) / "rec";
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {RECORD_BINARY, "--out", r.dir.string()});
    if (testArt) argv.insert(argv.end(), {"--assets", dir->path});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string log = out.path + "/output.log";
    r.status = RunCommand(argv, limit, {}, log);
    r.output = ReadFile(log);
    std::istringstream lines(ReadFile((r.dir / "trace.txt").string()));
    for (std::string line; std::getline(lines, line);) r.trace.push_back(line);
    return r;
  }

  static std::vector<uint8_t> FramePixels(const fs::path& file) {
    return ReadFramePixels(file.string());
  }

  TempDir out;
};

// A trace line without its clock reading.
std::string Call(const std::string& line) {
  return line.substr(0, line.rfind(" @"));
}
uint32_t ClockOf(const std::string& line) {
  return static_cast<uint32_t>(std::stoul(line.substr(line.rfind('@') + 1)));
}

using namespace expected;

// The trace's text of the rectangle of the whole page.
const std::string kPageRect =
    "(0,0," + std::to_string(kScreenW) + "," + std::to_string(kScreenH) + ")";
// The trace's text of the display mode.
const std::string kModeText =
    std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x" + std::to_string(kScreenBits);
// The simulated clock over a whole show: each frame's period and two readings, one past the
// period and the next frame's start.
constexpr uint32_t kRecordedMs =
    2 * kFadeFrames * (kFadePeriodMs + 2) + kCaptionFrames * (kCaptionPeriodMs + 2);

size_t IndexOf(const std::vector<std::string>& trace, const std::string& prefix, size_t from = 0) {
  for (size_t i = from; i < trace.size(); ++i)
    if (trace[i].rfind(prefix, 0) == 0) return i;
  return trace.size();
}

TEST_F(RecordTest, TraceGivesTheCallsOfAFadeFrameAndACaptionFrameInOrder) {
  const Recording r = Record({"--no-frames"});
  ASSERT_EQ(r.status, 0) << r.output;
  // 31.872 s as a video, each frame its period and one reading; 32.344 s of clock.
  static_assert(kShowMs == 31872 && kRecordedMs == 32344);
  EXPECT_EQ(r.output,
            "472 frames, 31.872 s as a video; the show's clock ran 32.344 s from its "
            "start\n");
  EXPECT_FALSE(fs::exists(r.dir / "frame-000.bmp"));
  const size_t fade = IndexOf(r.trace, "SetColorKey") + 1;
  const std::vector<std::string> fadeFrame = {
      "BltFast backBuffer 0 0 backgroundSurface " + kPageRect + " 0x10 -> 0x00000000",
      "Lock backBuffer (0,0,0,0) 0x1 0 -> 0x00000000",
      "GetLockedArray backBuffer -> 0x00000000",
      "Unlock backBuffer (0,0,0,0) -> 0x00000000",
      "Flip primary none 0x1 -> 0x00000000",
      "PumpMessages -> 0x00000000",
      "GetAsyncKeyState 27 -> 0x00000000"};
  const size_t caption = fade + kFadeFrames * fadeFrame.size();
  const std::vector<std::string> captionFrame = {
      "BltFast stripPlain 0 0 backgroundSurface (180,225,465,255) 0x10 -> 0x00000000",
      "BltFast stripBlend 0 0 backgroundSurface (180,225,465,255) 0x10 -> 0x00000000",
      "BltFast stripBlend 0 0 captionSheet (0,0,285,30) 0x11 -> 0x00000000",
      "Lock stripPlain (0,0,0,0) 0x1 0 -> 0x00000000",
      "Lock stripBlend (0,0,0,0) 0x1 0 -> 0x00000000",
      "GetLockedArray stripPlain -> 0x00000000",
      "GetLockedArray stripBlend -> 0x00000000",
      "Unlock stripPlain (0,0,0,0) -> 0x00000000",
      "Unlock stripBlend (0,0,0,0) -> 0x00000000",
      "GetAsyncKeyState 27 -> 0x00000000",
      "BltFast backBuffer 0 0 backgroundSurface " + kPageRect + " 0x10 -> 0x00000000",
      "BltFast backBuffer 180 225 stripBlend (0,0,285,30) 0x10 -> 0x00000000",
      "Flip primary none 0x1 -> 0x00000000"};
  ASSERT_GT(r.trace.size(), caption + captionFrame.size());
  for (size_t i = 0; i < fadeFrame.size(); ++i) EXPECT_EQ(Call(r.trace[fade + i]), fadeFrame[i]);
  for (size_t i = 0; i < captionFrame.size(); ++i)
    EXPECT_EQ(Call(r.trace[caption + i]), captionFrame[i]);
  // A frame's clock is read before its first call: the first fade frame starts one reading after
  // the colour key is set, and no call of a frame is made before its reading, so every call of
  // it carries the one clock value (the blits' time is the frame's, within its period).
  EXPECT_EQ(ClockOf(r.trace[fade]), ClockOf(r.trace[fade - 1]) + 1);
  for (size_t i = 0; i < fadeFrame.size(); ++i)
    EXPECT_EQ(ClockOf(r.trace[fade + i]), ClockOf(r.trace[fade])) << r.trace[fade + i];
  for (size_t i = 0; i < captionFrame.size(); ++i)
    EXPECT_EQ(ClockOf(r.trace[caption + i]), ClockOf(r.trace[caption])) << r.trace[caption + i];
  // The last band's source rectangle, and the end of the show.
  EXPECT_NE(IndexOf(r.trace, "BltFast stripBlend 0 0 captionSheet (0,270,285,300) 0x11"),
            r.trace.size());
  const std::vector<std::string> end = {
      "RestoreDisplayMode -> 0x00000000", "MainWindowHandle -> 0x00000001",
      "SetCooperativeLevel 1 0x8 -> 0x00000000", "TerminateProgram -> 0x00000000"};
  for (size_t i = 0; i < end.size(); ++i) EXPECT_EQ(Call(r.trace[r.trace.size() - 5 + i]), end[i]);
}

// One simulated millisecond a clock reading: a frame's start, then the wait's readings up to
// the first past its period, so flips lie period + 2 ms apart, across the wrap as well.
TEST_F(RecordTest, FlipsArePacedOnTheSimulatedClockAcrossItsWrap) {
  const Recording r = Record({"--no-frames", "--clock-start", "4294960000"});
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<uint32_t> flips;
  for (const auto& line : r.trace)
    if (line.rfind("Flip ", 0) == 0) flips.push_back(ClockOf(line));
  ASSERT_EQ(flips.size(), static_cast<size_t>(kShowFrames));
  EXPECT_GT(flips.back(), 0u);
  EXPECT_LT(flips.back(), flips.front());  // the clock wrapped
  for (size_t i = 1; i < flips.size(); ++i) {
    // The gap before flip i is the period of frame i - 1.
    const bool fade = !IsCaption(static_cast<int64_t>(i) - 1);
    EXPECT_EQ(flips[i] - flips[i - 1], fade ? kFadePeriodMs + 2 : kCaptionPeriodMs + 2)
        << "flip " << i;
  }
}

TEST_F(RecordTest, EveryFrameFileEqualsTheModelOfArtItHasNotSeen) {
  const Recording r = Record({});
  ASSERT_EQ(r.status, 0) << r.output;
  for (int64_t i = 0; i < kShowFrames; ++i)
    ASSERT_EQ(FramePixels(r.dir / FrameFileName(i)), ExpectedFrame(*art, i)) << FrameFileName(i);
  EXPECT_FALSE(fs::exists(r.dir / FrameFileName(kShowFrames)));
}

// The model of the project's art is read by the tests' own plain reader, not by the loader.
TEST_F(RecordTest, EveryFrameFileOfTheProjectsArtEqualsTheModel) {
  ShowArt own;
  own.background = ReadBmp24(std::string(ASSET_DIR) + "/tavren1.bmp");
  own.sheet = ReadBmp24(std::string(ASSET_DIR) + "/tavren2.bmp");
  ASSERT_EQ(own.background.width, expected::kScreenW);
  ASSERT_EQ(own.sheet.height, expected::kSheetH);
  const Recording r = Record({}, false);
  ASSERT_EQ(r.status, 0) << r.output;
  for (int64_t i = 0; i < kShowFrames; ++i)
    ASSERT_EQ(FramePixels(r.dir / FrameFileName(i)), ExpectedFrame(own, i)) << FrameFileName(i);
}

TEST_F(RecordTest, FrameFileHoldsThePresentedBytesAndAnEarlierRunGivesWay) {
  ASSERT_EQ(Record({"--escape-at", "30"}).status, 0);
  const Recording r = Record({"--escape-at", "1"});
  ASSERT_EQ(r.status, 0) << r.output;
  // Ended before its wait, the one frame lasts its period as a video would hold it.
  EXPECT_EQ(r.output, "1 frame, 0.201 s as a video; the show's clock ran 0.001 s from its start\n");
  EXPECT_FALSE(fs::exists(r.dir / "frame-001.bmp"));
  const std::string file = ReadFile((r.dir / "frame-000.bmp").string());
  ASSERT_EQ(file.size(), 54u + kScreenW * kScreenH * 4);
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(
        static_cast<uint8_t>(file[at]) | (static_cast<uint8_t>(file[at + 1]) << 8) |
        (static_cast<uint8_t>(file[at + 2]) << 16) | (static_cast<uint8_t>(file[at + 3]) << 24));
  };
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), file.size());
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), static_cast<uint32_t>(kScreenW));
  EXPECT_EQ(u32(22), static_cast<uint32_t>(kScreenH));
  EXPECT_EQ(u32(28) & 0xFFFF, static_cast<uint32_t>(kScreenBits));
  EXPECT_EQ(u32(30), 0u);
  EXPECT_EQ(FramePixels(r.dir / "frame-000.bmp"), FadeFrame(*art, 250));
}

struct Road {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string endLine;
  std::string report;  // in the standard error, when the program fails
};

class RecordRoad : public RecordTest, public ::testing::WithParamInterface<Road> {};

TEST_P(RecordRoad, EndLineSaysHowTheDisplayWasLeft) {
  std::vector<std::string> args = GetParam().arguments;
  args.push_back("--no-frames");
  const Recording r = Record(args);
  EXPECT_EQ(r.status, GetParam().status) << r.output;
  ASSERT_FALSE(r.trace.empty());
  EXPECT_EQ(r.trace.back(), GetParam().endLine);
  EXPECT_NE(r.output.find(GetParam().report), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Roads, RecordRoad,
                         ::testing::Values(Road{"EndOfShow",
                                                {},
                                                0,
                                                "end exit=0 display=normal mode=desktop",
                                                std::to_string(kShowFrames) + " frames"},
                                           Road{"Escape",
                                                {"--escape-at", "200"},
                                                0,
                                                "end exit=0 display=normal mode=desktop",
                                                "frames"},
                                           Road{"FailedMode",
                                                {"--fail", "SetDisplayMode"},
                                                1,
                                                "end exit=1 display=exclusive mode=desktop",
                                                "Run-time error: SetDisplayMode"},
                                           Road{"FailedFile",
                                                {"--fail", "CreateSurfaceFromFile:2"},
                                                1,
                                                "end exit=1 display=exclusive mode=" + kModeText,
                                                "CreateSurfaceFromFile failed"},
                                           Road{"FailedFlip",
                                                {"--fail", "Flip:100"},
                                                1,
                                                "end exit=1 display=exclusive mode=" + kModeText,
                                                "Flip failed"},
                                           Road{"FailedRestore",
                                                {"--fail", "RestoreDisplayMode"},
                                                1,
                                                "end exit=1 display=exclusive mode=" + kModeText,
                                                "RestoreDisplayMode failed"},
                                           Road{"FailedLevelAtEnd",
                                                {"--fail", "SetCooperativeLevel:2"},
                                                1,
                                                "end exit=1 display=exclusive mode=desktop",
                                                "SetCooperativeLevel failed"},
                                           Road{"FailedRoot",
                                                {"--fail", "DirectX7"},
                                                1,
                                                "end exit=1 display=normal mode=desktop",
                                                "DirectX7 failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Art that is not a readable file, in the place of either bitmap: the recorder ends at once
// with the report naming the file and what it is.
struct HostilePlace {
  const char* name;
  const char* file;
  void (*make)(const std::string& path);
  const char* reason;
};

class HostileArt : public RecordTest, public ::testing::WithParamInterface<HostilePlace> {};

TEST_P(HostileArt, IsRefusedAtOnceWithItsName) {
  TempDir place;
  art->Save(place.path);
  // As the show names it: the system's separator before the file's name.
  const std::string path = (fs::path(place.path) / GetParam().file).string();
  fs::remove(path);
  GetParam().make(path);
  const Recording r = Record({"--assets", place.path, "--no-frames"}, false, 10s);
  EXPECT_EQ(r.status, 1) << "-1 is a time-out: " << r.output;
  EXPECT_NE(r.output.find("CreateSurfaceFromFile failed"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(path + ": "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(GetParam().reason), std::string::npos) << r.output;
  ASSERT_FALSE(r.trace.empty());
  EXPECT_EQ(r.trace.back(), "end exit=1 display=exclusive mode=" + kModeText);
}

const HostilePlace kHostilePlaces[] = {
// A FIFO and a device have no place in a Windows folder.
#ifndef _WIN32
    HostilePlace{"Fifo", "tavren1.bmp",
                 [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "FIFO"},
    HostilePlace{"LinkToDevZero", "tavren2.bmp",
                 [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
                 "character device"},
#endif
    HostilePlace{"Directory", "tavren1.bmp", [](const std::string& p) { fs::create_directory(p); },
                 "directory"},
    HostilePlace{"Missing", "tavren2.bmp", [](const std::string&) {}, "No such file"}};

INSTANTIATE_TEST_SUITE_P(Places, HostileArt, ::testing::ValuesIn(kHostilePlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// No file may grow past a few hundred bytes, so the first frame cannot be written, nor later
// the trace: the report names the first.
TEST_F(RecordTest, AWriteThatFailsIsReportedByTheFirstFileItStopped) {
#ifdef _WIN32
  GTEST_SKIP() << "a file size limit is set by a POSIX shell";
#endif
  const Recording r = Record({"--escape-at", "3"}, true, 120s,
                             {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("show-record: cannot write " + (r.dir / "frame-000.bmp").string()),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("trace.txt"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(r.dir / "frame-001.bmp"));
}

TEST_F(RecordTest, ScheduleSaysWhatEachFrameShows) {
  const std::string log = out.path + "/schedule.log";
  ASSERT_EQ(RunCommand({RECORD_BINARY, "--schedule"}, 20s, {}, log), 0);
  std::istringstream lines(ReadFile(log));
  int64_t index = 0;
  for (std::string line; std::getline(lines, line); ++index) {
    const expected::Frame f = expected::FrameAt(index);
    std::string want = std::to_string(index) + " ";
    if (f.caption)
      want += "caption band " + std::to_string(f.band) + " weight " + std::to_string(f.weight);
    else
      want += std::string(index < expected::kFirstCaption ? "fade-in" : "fade-out") + " level " +
              std::to_string(f.level);
    ASSERT_EQ(line, want);
  }
  EXPECT_EQ(index, expected::kShowFrames);
}

// A folder whose name holds backslashes, legal here: only the separator the show writes before
// the file's name is read as one, and the trace keeps the show's own path.
TEST_F(RecordTest, AssetsInAFolderWithBackslashesInItsNamePlay) {
  const fs::path odd = fs::path(out.path) / "art\\with\\backslashes";
  fs::create_directories(odd);
  art->Save(odd.string());
  const Recording r = Record({"--assets", odd.string(), "--escape-at", "3"}, false);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(FramePixels(r.dir / "frame-000.bmp"), FadeFrame(*art, 250));
  EXPECT_NE(IndexOf(r.trace, "CreateSurfaceFromFile \"" + odd.string() + "\\tavren1.bmp\""),
            r.trace.size());
}

// --subtitles writes the cues of the words beside the art, timed as the video's frames: each
// from the start of its band's first frame of weight 1 (26 fade frames of 201 ms, then caption
// frames of 51 ms) to the end of its last of weight 1, 40 frames later; none for an empty band.
// Art without the words has no cue; words that cannot be used are said in one warning line.
TEST_F(RecordTest, SubtitlesHoldTheCuesOfTheWordsBesideTheArt) {
  struct Case {
    const char* name;
    std::optional<std::string> words;  // captions.txt; none: no file
    const char* file;
    std::string subtitles;
    std::string warning;  // in the output, or nothing but the summary
  };
  const std::string eleven = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
  const Case cases[] = {
      {"two bands of three", "One\n\nFish & <chips>\n", "s.vtt",
       "WEBVTT\n\n1\n00:00:05.277 --> 00:00:07.317\nOne\n\n"
       "2\n00:00:09.561 --> 00:00:11.601\nFish &amp; &lt;chips&gt;\n\n",
       ""},
      {"the tenth band alone", "\n\n\n\n\n\n\n\n\nLast\n", "s.SRT",
       // 26 x 201 + (9 x 42 + 1) x 51 = 24555; + 40 x 51
       "1\n00:00:24,555 --> 00:00:26,595\nLast\n\n", ""},
      {"no words", std::nullopt, "s.vtt", "WEBVTT\n\n", ""},
      {"eleven lines", eleven, "s.srt", "",
       "/captions.txt: line 11 is one too many: the show has 10 bands, a line each; the show "
       "plays without its words\n"},
      {"not UTF-8", "One\n\xFFTwo\n", "s.vtt", "WEBVTT\n\n",
       "/captions.txt: line 2 is not valid UTF-8 (at byte 1); the show plays without its "
       "words\n"},
  };
  for (const Case& c : cases) {
    const fs::path folder = fs::path(out.path) / "words";
    fs::remove_all(folder);
    fs::create_directories(folder);
    art->Save(folder.string());
    if (c.words) std::ofstream(folder / "captions.txt", std::ios::binary) << *c.words;
    const std::string log = out.path + "/subtitles.log", file = (folder / c.file).string();
    ASSERT_EQ(
        RunCommand({RECORD_BINARY, "--assets", folder.string(), "--subtitles", file}, 60s, {}, log),
        0)
        << c.name << ": " << ReadFile(log);
    const std::string output = ReadFile(log);
    EXPECT_EQ(ReadFile(file), c.subtitles) << c.name;
    if (c.warning.empty()) {
      EXPECT_EQ(output.find("warning"), std::string::npos) << c.name << ": " << output;
    } else {
      EXPECT_EQ(output.rfind("show-record: warning: " + folder.string() + c.warning, 0), 0u)
          << c.name << ": " << output;
    }
  }
}

// The hostile words files beside the art: each refused in the one warning line that names its
// line and why, the show recorded without words and nothing of the file in the subtitles; or
// taken, a cue a line.
TEST_F(RecordTest, HostileWordsBesideTheArtAreOneWarningAndNoCue) {
  const fs::path folder = fs::path(out.path) / "hostile";
  fs::create_directories(folder);
  art->Save(folder.string());
  const std::string log = out.path + "/hostile.log", file = (folder / "s.srt").string();
  for (const expected::HostileWords& c : expected::HostileWordsFiles()) {
    std::ofstream(folder / "captions.txt", std::ios::binary | std::ios::trunc) << c.bytes;
    ASSERT_EQ(RunCommand({RECORD_BINARY, "--assets", folder.string(), "--subtitles", file,
                          "--escape-at", "100"},
                         60s, {}, log),
              0)
        << c.name << ": " << ReadFile(log);
    const std::string output = ReadFile(log), subtitles = ReadFile(file);
    if (c.refusal.empty()) {
      EXPECT_EQ(output.find("warning"), std::string::npos) << c.name << ": " << output;
      EXPECT_NE(subtitles.find("\n" + c.lines.front() + "\n"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(output.substr(0, output.find('\n') + 1),
                "show-record: warning: " + folder.string() + "/captions.txt: " + c.refusal +
                    "; the show plays without its words\n")
          << c.name;
      EXPECT_EQ(subtitles, "") << c.name;
    }
  }
}

// --help and --version answer on the standard output with status 0; --help lists every option.
TEST_F(RecordTest, HelpAndVersionAnswerWithStatus0) {
  const std::string log = out.path + "/help.log";
  ASSERT_EQ(RunCommand({RECORD_BINARY, "--help"}, 20s, {}, log), 0);
  const std::string help = ReadFile(log);
  EXPECT_EQ(help.rfind("usage: show-record --out DIR", 0), 0u) << help;
  for (const char* flag :
       {"--out DIR", "--video FILE", "--quality Q", "--assets DIR", "--escape-at N",
        "--clock-start T", "--fail NAME[:K]", "--no-frames", "--schedule", "--help", "--version"})
    EXPECT_NE(help.find("\n  " + std::string(flag) + "\n"), std::string::npos) << flag;
  ASSERT_EQ(RunCommand({RECORD_BINARY, "--version"}, 20s, {}, log), 0);
  EXPECT_EQ(ReadFile(log).rfind("show-record ", 0), 0u) << ReadFile(log);
}

// Each mistake has its own answer, then the usage, with status 2.
struct Mistake {
  std::vector<std::string> arguments;
  std::string says;
};

class Mistakes : public RecordTest, public ::testing::WithParamInterface<Mistake> {};

TEST_P(Mistakes, HaveTheirOwnAnswer) {
  const std::string log = out.path + "/mistake.log";
  std::vector<std::string> argv = {RECORD_BINARY};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  EXPECT_EQ(RunCommand(argv, 20s, {}, log), 2);
  const std::string said = ReadFile(log);
  EXPECT_EQ(said.rfind("show-record: " + GetParam().says + "\nusage: show-record --out DIR", 0), 0u)
      << said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mistakes,
    ::testing::Values(
        Mistake{{"extra"}, "stray word \"extra\": every option begins with --"},
        Mistake{{"--out", "/tmp/x", "extra"}, "stray word \"extra\": every option begins with --"},
        Mistake{{"-h"}, "unknown option -h"}, Mistake{{"--out"}, "--out needs a value: --out DIR"},
        Mistake{{"--schedule", "--out", "/tmp/x"}, "--schedule goes with no other option"},
        Mistake{{"--out", "/tmp/x", "--quality", "9"}, "--quality goes with --video"},
        Mistake{{"--video", "/tmp/x.mkv", "--no-frames"}, "--no-frames goes with --out"},
        Mistake{{"--out", ""}, "--out takes a path, and an empty one names nothing"}),
    [](const auto& info) { return CaseName(info.param.arguments); });

class BadArguments : public RecordTest,
                     public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(BadArguments, GiveTheUsageAndStatus2) {
  const std::string log = out.path + "/bad.log";
  std::vector<std::string> argv = {RECORD_BINARY};
  argv.insert(argv.end(), GetParam().begin(), GetParam().end());
  EXPECT_EQ(RunCommand(argv, 20s, {}, log), 2);
  EXPECT_NE(ReadFile(log).find("usage: show-record --out DIR"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--out"},
                      std::vector<std::string>{"--out", "/tmp/x", "--escape-at", "0"},
                      std::vector<std::string>{"--out", "/tmp/x", "--clock-start", "4294967296"},
                      std::vector<std::string>{"--out", "/tmp/x", "--clock-start", "-1"},
                      std::vector<std::string>{"--out", "/tmp/x", "--fail", "Nothing"},
                      std::vector<std::string>{"--out", "/tmp/x", "--fail", "Flip:0"},
                      std::vector<std::string>{"--out", "/tmp/x", "--fail", "PumpMessages"},
                      std::vector<std::string>{"--out", "/tmp/x", "--frames"}),
    [](const auto& info) { return CaseName(info.param); });

}  // namespace
