// Escape at every poll of the show, and a failure at every call of the setup, at the first call
// of each operation in each phase and at every call of the end: each ends as its rules say.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/show_fixture.h"

namespace {

constexpr int64_t kFadeFrames = 26, kCaptionFrames = 420;
const std::vector<std::string> kEndShow = {"RestoreDisplayMode", "MainWindowHandle",
                                           "SetCooperativeLevel", "TerminateProgram"};

class EscapeSweep : public ShowTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(EscapeSweep, EndsThroughEndShowAfterTheFramesItsPollAllows) {
  const int64_t poll = GetParam();
  MemoryBackend::Options o = Options();
  o.escapeFromPoll = poll;
  const ShowOutcome out = RunShow(o);
  // A fade frame polls after its flip; a caption frame polls before it is composed.
  const bool captionPoll = poll > kFadeFrames && poll <= kFadeFrames + kCaptionFrames;
  const int64_t frames = captionPoll ? poll - 1 : poll;
  EXPECT_EQ(out.exitStatus, 0) << out.report;
  EXPECT_EQ(out.report, "");
  EXPECT_EQ(out.polls, poll);
  ASSERT_EQ(out.frames, frames);
  EXPECT_EQ(out.lastPageHash, PageHash(ExpectedFrame(*art, frames - 1)));
  ASSERT_GE(out.calls.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(out.calls.end() - 5, out.calls.end() - 4),
            std::vector<std::string>{"GetAsyncKeyState"});
  EXPECT_EQ(std::vector<std::string>(out.calls.end() - 4, out.calls.end()), kEndShow);
  EXPECT_FALSE(out.display.modeSet);
  EXPECT_EQ(out.display.cooperativeLevel, DDSCL_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(EveryPoll, EscapeSweep, ::testing::Range<int64_t>(1, 473));

struct Fault {
  const char* operation;
  int64_t call;  // the K-th call of the operation fails
  bool windowVisible;
  uint32_t level;
  bool modeSet;
};

class FailureSweep : public ShowTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(FailureSweep, EndsWithTheReportAndTheDisplayAsItsStepLeftIt) {
  const Fault& f = GetParam();
  MemoryBackend::Options o = Options();
  o.failOperation = f.operation;
  o.failAtCall = f.call;
  const ShowOutcome out = RunShow(o);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.report.rfind(std::string("Run-time error: ") + f.operation + " failed with 0x", 0),
            0u)
      << out.report;
  EXPECT_EQ(std::count(out.report.begin(), out.report.end(), '\n'), 1);
  // The failing call is the last one made: no later step runs.
  ASSERT_FALSE(out.calls.empty());
  EXPECT_EQ(out.calls.back(), f.operation);
  EXPECT_EQ(std::count(out.calls.begin(), out.calls.end(), f.operation), f.call);
  EXPECT_EQ(out.display.windowVisible, f.windowVisible);
  EXPECT_EQ(out.display.cooperativeLevel, f.level);
  EXPECT_EQ(out.display.modeSet, f.modeSet);
}

constexpr uint32_t kNormal = DDSCL_NORMAL, kExclusive = 0x53;
// Per frame: a fade makes one blit, lock, view, unlock and flip; a caption five blits, two of
// each of the rest and one flip.
constexpr int64_t kFirstCaptionBlit = kFadeFrames + 1, kFirstCaptionLock = kFadeFrames + 1;
constexpr int64_t kFirstFadeOutBlit = kFadeFrames + 5 * kCaptionFrames + 1;
constexpr int64_t kFirstFadeOutLock = kFadeFrames + 2 * kCaptionFrames + 1;
constexpr int64_t kFirstFadeOutFlip = kFadeFrames + kCaptionFrames + 1;

INSTANTIATE_TEST_SUITE_P(
    EveryStep, FailureSweep,
    ::testing::Values(Fault{"DirectX7", 1, false, kNormal, false},
                      Fault{"DirectDrawCreate", 1, false, kNormal, false},
                      Fault{"ShowMainWindow", 1, false, kNormal, false},
                      Fault{"MainWindowHandle", 1, true, kNormal, false},
                      Fault{"SetCooperativeLevel", 1, true, kNormal, false},
                      Fault{"SetDisplayMode", 1, true, kExclusive, false},
                      Fault{"CreateSurface", 1, true, kExclusive, true},
                      Fault{"GetAttachedSurface", 1, true, kExclusive, true},
                      Fault{"GetSurfaceDesc", 1, true, kExclusive, true},
                      Fault{"AppDirectory", 1, true, kExclusive, true},
                      Fault{"CreateSurfaceFromFile", 1, true, kExclusive, true},
                      Fault{"AppDirectory", 2, true, kExclusive, true},
                      Fault{"CreateSurfaceFromFile", 2, true, kExclusive, true},
                      Fault{"CreateSurface", 2, true, kExclusive, true},
                      Fault{"CreateSurface", 3, true, kExclusive, true},
                      Fault{"SetColorKey", 1, true, kExclusive, true},
                      Fault{"BltFast", 1, true, kExclusive, true},
                      Fault{"Lock", 1, true, kExclusive, true},
                      Fault{"GetLockedArray", 1, true, kExclusive, true},
                      Fault{"Unlock", 1, true, kExclusive, true},
                      Fault{"Flip", 1, true, kExclusive, true},
                      Fault{"BltFast", kFirstCaptionBlit, true, kExclusive, true},
                      Fault{"Lock", kFirstCaptionLock, true, kExclusive, true},
                      Fault{"GetLockedArray", kFirstCaptionLock, true, kExclusive, true},
                      Fault{"Unlock", kFirstCaptionLock, true, kExclusive, true},
                      Fault{"Flip", kFadeFrames + 1, true, kExclusive, true},
                      Fault{"BltFast", kFirstFadeOutBlit, true, kExclusive, true},
                      Fault{"Lock", kFirstFadeOutLock, true, kExclusive, true},
                      Fault{"GetLockedArray", kFirstFadeOutLock, true, kExclusive, true},
                      Fault{"Unlock", kFirstFadeOutLock, true, kExclusive, true},
                      Fault{"Flip", kFirstFadeOutFlip, true, kExclusive, true},
                      Fault{"RestoreDisplayMode", 1, true, kExclusive, true},
                      Fault{"MainWindowHandle", 2, true, kExclusive, false},
                      Fault{"SetCooperativeLevel", 2, true, kExclusive, false}),
    [](const auto& info) {
      return std::string(info.param.operation) + "_" + std::to_string(info.param.call);
    });

}  // namespace
