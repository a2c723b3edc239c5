// The whole show on the memory backend: every frame against the model, the pacing on the clock,
// Escape and a missing file, and how the display is left in each case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "app/host_runtime.h"
#include "tests/expected_show.h"
#include "tests/show_fixture.h"

namespace {

using namespace expected;

TEST_F(ShowTest, EveryFrameOfTheShowMatchesTheModel) {
  std::vector<int64_t> wrong;
  // Caption page -> frame indices. Pages are keyed as strings: GCC 12 at -O3 takes the
  // comparison of two byte vectors for an overread (-Wstringop-overread).
  std::map<std::string, std::vector<int64_t>> seen;
  auto key = [](const std::vector<uint8_t>& page) { return std::string(page.begin(), page.end()); };
  const ShowOutcome out = RunShow(Options(), [&](const std::vector<uint8_t>& page, int64_t i) {
    if (page != ExpectedFrame(*art, i)) wrong.push_back(i);
    if (IsCaption(i)) seen[key(page)].push_back(i);
  });
  EXPECT_EQ(out.exitStatus, 0) << out.report;
  EXPECT_EQ(out.report, "");
  EXPECT_EQ(out.frames, kShowFrames);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " frames differ, first " << wrong.front();
  EXPECT_FALSE(out.display.modeSet);
  EXPECT_EQ(out.display.cooperativeLevel, DDSCL_NORMAL);
  // The host makes Form1's window: 4680 x 3195 twips.
  EXPECT_EQ(out.windowTitle, "Form1");
  EXPECT_EQ(out.windowWidth, 312);
  EXPECT_EQ(out.windowHeight, 213);

  // Frames of one band and weight are alike wherever they fall: the weight-20 frame at a
  // band's turn comes twice in a row, and every weight-0 frame is the bare background.
  const auto& turn = seen[key(CaptionFrame(*art, 3, 20))];
  EXPECT_EQ(turn, (std::vector<int64_t>{CaptionFrameIndex(3, 20), CaptionFrameIndex(3, 20, true)}));
  EXPECT_EQ(seen[key(FadeFrame(*art, 0))].size(), 20u);
  EXPECT_EQ(seen.size(), 10u * 20 + 1);
}

// Byte 3 is never touched by the effects: over the whole show it is the background's, or the
// sheet's where a caption pixel was copied over it.
TEST(ShowByte3, ArtWhoseByte3VariesKeepsItInEveryFrame) {
  const ShowArt art = ShowArt::MakeWithByte3();
  TempDir dir;
  art.Save(dir.path);
  MemoryBackend::Options o;
  o.appDirectory = dir.path;
  std::vector<int64_t> wrong;
  const ShowOutcome out = RunShow(o, [&](const std::vector<uint8_t>& page, int64_t i) {
    if (page != ExpectedFrame(art, i)) wrong.push_back(i);
  });
  EXPECT_EQ(out.exitStatus, 0) << out.report;
  EXPECT_EQ(out.frames, kShowFrames);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " frames differ, first " << wrong.front();
}

// Where the sheet is white, the presented caption frame shows the background as the last frame
// of the fade in presented it, at every weight.
TEST_F(ShowTest, KeyedOutPixelsShowTheBackgroundAtEveryWeight) {
  std::vector<uint8_t> background;
  std::map<int32_t, std::vector<uint8_t>> byWeight;
  RunShow(Options(), [&](const std::vector<uint8_t>& page, int64_t i) {
    if (i == kFadeFrames - 1) background = page;
    for (int32_t weight : {0, 1, 13, 20})
      if (i == CaptionFrameIndex(5, weight)) byWeight[weight] = page;
  });
  ASSERT_EQ(background, FadeFrame(*art, 0));
  ASSERT_EQ(byWeight.size(), 4u);
  for (const auto& [weight, page] : byWeight) {
    size_t keyed = 0, inked = 0;
    for (int32_t y = 0; y < kStripH; ++y)
      for (int32_t x = 0; x < kStripW; ++x) {
        const size_t at = (static_cast<size_t>(kPlaceY + y) * kScreenW + kPlaceX + x) * 4;
        const bool same = std::equal(&page[at], &page[at + 4], &background[at]);
        if (art->sheet.At(x, 4 * kStripH + y) == 0xFFFFFF) {
          EXPECT_TRUE(same) << "weight " << weight << " at " << x << "," << y;
          ++keyed;
        } else if (!same) {
          ++inked;
        }
      }
    EXPECT_GT(keyed, 0u);
    // The ink shows from the first weight on, and not at weight 0.
    EXPECT_EQ(inked > 0, weight > 0) << "weight " << weight;
  }
}

// A frame lasts from its first clock reading until a reading more than its period later: with
// one millisecond a reading that is period + 1 ms, and the next frame starts at the reading
// after. A clock that moves by the period or more a reading makes each wait read it once.
struct Pace {
  const char* name;
  uint32_t clockStart, msPerReading;
  uint32_t fadeGap, captionGap;  // between two flips
};

class Pacing : public ShowTest, public ::testing::WithParamInterface<Pace> {};

TEST_P(Pacing, FlipsAreExactlyThePeriodsApart) {
  MemoryBackend::Options o = Options();
  o.clockStart = GetParam().clockStart;
  o.msPerReading = GetParam().msPerReading;
  const ShowOutcome out = RunShow(o);
  ASSERT_EQ(out.presentTicks.size(), static_cast<size_t>(kShowFrames));
  for (size_t i = 1; i < out.presentTicks.size(); ++i) {
    // How long frame i - 1 lasted: its wait ends just before frame i starts.
    const uint32_t apart = out.presentTicks[i] - out.presentTicks[i - 1];
    EXPECT_EQ(apart,
              IsCaption(static_cast<int64_t>(i) - 1) ? GetParam().captionGap : GetParam().fadeGap)
        << "frame " << i - 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, Pacing,
    ::testing::Values(
        Pace{"FromZero", 0, 1, kFadePeriodMs + 2, kCaptionPeriodMs + 2},
        Pace{"WrappingInTheFadeIn", 0xFFFFFFFFu - 100u, 1, kFadePeriodMs + 2, kCaptionPeriodMs + 2},
        Pace{"WrappingInTheCaptions", 0xFFFFFFFFu - 26u * 202u - 30u, 1, kFadePeriodMs + 2,
             kCaptionPeriodMs + 2},
        // A reading exactly one period on is not yet past it.
        Pace{"ReadingsAFadePeriodApart", 0, kFadePeriodMs, 3 * kFadePeriodMs, 2 * kFadePeriodMs},
        // Work that overruns the period: the wait reads once and returns.
        Pace{"WorkOverrunningThePeriod", 0, 1000, 2000, 2000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowTest, AFrameWhoseWorkOverrunsItsPeriodReadsTheClockTwice) {
  MemoryBackend::Options o = Options();
  o.msPerReading = 1000;
  const ShowOutcome out = RunShow(o);
  EXPECT_EQ(out.frames, kShowFrames);
  EXPECT_EQ(out.readings, 2 * kShowFrames);
}

TEST_F(ShowTest, EscapeAtTheFirstPollShowsOneFrameAndRestoresTheDisplay) {
  MemoryBackend::Options o = Options();
  o.escapeFromPoll = 1;
  const ShowOutcome out = RunShow(o);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.report, "");
  EXPECT_EQ(out.frames, 1);
  EXPECT_EQ(out.polls, 1);
  EXPECT_FALSE(out.display.modeSet);
  EXPECT_EQ(out.display.cooperativeLevel, DDSCL_NORMAL);
}

TEST_F(ShowTest, EscapeInACaptionFrameLeavesThatFrameUnpresented) {
  MemoryBackend::Options o = Options();
  o.escapeFromPoll = kFadeFrames + 5;  // the fifth caption frame
  const ShowOutcome out = RunShow(o);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.frames, kFadeFrames + 4);
  EXPECT_FALSE(out.display.modeSet);
  EXPECT_EQ(out.display.cooperativeLevel, DDSCL_NORMAL);
}

// A tap during a frame's wait, released before the next poll, still ends the show there.
struct Tap {
  const char* name;
  int64_t atReading;
  int64_t frames, polls;
};

class TapInAWait : public ShowTest, public ::testing::WithParamInterface<Tap> {};

TEST_P(TapInAWait, ActsAtTheNextPoll) {
  MemoryBackend::Options o = Options();
  o.escapeTapAtReading = GetParam().atReading;
  const ShowOutcome out = RunShow(o);
  EXPECT_EQ(out.exitStatus, 0) << out.report;
  EXPECT_EQ(out.polls, GetParam().polls);
  EXPECT_EQ(out.frames, GetParam().frames);
  EXPECT_FALSE(out.display.modeSet);
}

// A fade frame reads the clock 202 times, its poll after its flip; a caption frame 52 times,
// its poll before its flip.
constexpr int64_t kFirstCaptionReading = kFadeFrames * 202 + 1;
INSTANTIATE_TEST_SUITE_P(Waits, TapInAWait,
                         ::testing::Values(Tap{"InAFadeWait", 100, 2, 2},
                                           Tap{"InACaptionWait", kFirstCaptionReading + 20,
                                               kFadeFrames + 1, kFadeFrames + 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowTest, ADisplayThatGoesAwayEndsTheShowWithTheFlipsReport) {
  MemoryBackend::Options o = Options();
  o.presentFailsAt = 30;
  const ShowOutcome out = RunShow(o);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.frames, 29);
  EXPECT_EQ(out.report.rfind("Run-time error: Flip failed with 0x", 0), 0u) << out.report;
  EXPECT_NE(out.report.find("the display went away"), std::string::npos) << out.report;
  EXPECT_TRUE(out.display.modeSet);
}

// A display lost inside the system's own library, where the backend can return no failure: the
// host's one line names the operation in progress, and the process ends at once with status 1.
class LostWithin : public MemoryBackend {
 public:
  LostWithin(Options options, Op where) : MemoryBackend(std::move(options)), where_(where) {}
  bool Present(PageView page, std::string& error) override {
    if (where_ == Op::Flip && presentTicks.size() == 2) EndWithLostDisplay("gone");
    return MemoryBackend::Present(page, error);
  }
  void PumpMessages() override {
    if (where_ == Op::PumpMessages) EndWithLostDisplay("gone");
  }
  bool EscapePressed() override {
    if (where_ == Op::GetAsyncKeyState) EndWithLostDisplay("gone");
    return MemoryBackend::EscapePressed();
  }

 private:
  Op where_;
};

class LostDisplay : public ShowTest, public ::testing::WithParamInterface<Op> {};

TEST_P(LostDisplay, WithinACallIsReportedAsThatOperationsFailure) {
  const std::string line = "^Run-time error: " + std::string(OpName(GetParam())) +
                           " failed with 0x88760011: the display went away: gone\n$";
  EXPECT_EXIT(
      {
        LostWithin backend(Options(), GetParam());
        RunHost(backend, ReportToStandardError);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), line);
}

INSTANTIATE_TEST_SUITE_P(Operations, LostDisplay,
                         ::testing::Values(Op::Flip, Op::PumpMessages, Op::GetAsyncKeyState),
                         [](const auto& info) { return std::string(OpName(info.param)); });

// A missing or broken file fails at its own step, after the display was taken, which stays
// taken; the report names the file and why.
struct BadArt {
  const char* name;
  const char* file;  // the file that is bad
  bool present;      // false: missing; true: replaced by the bytes below
  std::vector<uint8_t> bytes;
  const char* reason;
};

class BrokenArt : public ShowTest, public ::testing::WithParamInterface<BadArt> {};

TEST_P(BrokenArt, EndsWithTheReportAndTheDisplayStillHeld) {
  TempDir partial;
  const BadArt& bad = GetParam();
  const std::string file = bad.file;
  art->Save(partial.path, file != "tavren1.bmp", file != "tavren2.bmp");
  if (bad.present) SaveFile(partial.path + "/" + file, bad.bytes);
  MemoryBackend::Options o = Options();
  o.appDirectory = partial.path;
  const ShowOutcome out = RunShow(o);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.frames, 0);
  EXPECT_NE(out.report.find("CreateSurfaceFromFile"), std::string::npos) << out.report;
  // Named as the system names it: its separator before the file's name.
  const std::string named = (std::filesystem::path(partial.path) / file).string();
  EXPECT_NE(out.report.find(named + ": "), std::string::npos) << out.report;
  EXPECT_NE(out.report.find(bad.reason), std::string::npos) << out.report;
  EXPECT_EQ(std::count(out.report.begin(), out.report.end(), '\n'), 1);
  EXPECT_TRUE(out.display.modeSet);
  EXPECT_EQ(out.display.cooperativeLevel, 0x53u);
}

// A few kilobytes whose header asks for 100000 x 100000 pixels.
std::vector<uint8_t> HugeHeader() {
  std::vector<uint8_t> file =
      WriteBmp(PatternPicture(64, 16, {0x102030, 0x405060}), BmpLayout::Rle8);
  const uint8_t huge[] = {0xA0, 0x86, 0x01, 0x00};
  std::copy(huge, huge + 4, file.begin() + 18);
  std::copy(huge, huge + 4, file.begin() + 22);
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenArt,
    ::testing::Values(BadArt{"BackgroundMissing", "tavren1.bmp", false, {}, "No such file"},
                      BadArt{"SheetMissing", "tavren2.bmp", false, {}, "No such file"},
                      BadArt{"BackgroundEmpty", "tavren1.bmp", true, {}, "too short"},
                      BadArt{"SheetAbsurdlyLarge", "tavren2.bmp", true, HugeHeader(), "too large"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
