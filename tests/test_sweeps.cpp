// Escape at every poll of the show, and a failure at every call of the setup, at the first call
// of each operation in each phase, at every call of one caption frame and at every call of the
// end: each ends as its rules say.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/expected_show.h"
#include "tests/show_fixture.h"

namespace {

using namespace expected;

const std::vector<Op> kEndShow = {Op::RestoreDisplayMode, Op::MainWindowHandle,
                                  Op::SetCooperativeLevel, Op::TerminateProgram};

class EscapeSweep : public ShowTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(EscapeSweep, EndsThroughEndShowAfterTheFramesItsPollAllows) {
  const int64_t poll = GetParam();
  MemoryBackend::Options o = Options();
  o.escapeFromPoll = poll;
  const ShowOutcome out = RunShow(o);
  // A fade frame polls after its flip; a caption frame polls before it is presented.
  const int64_t frames = IsCaption(poll - 1) ? poll - 1 : poll;
  EXPECT_EQ(out.exitStatus, 0) << out.report;
  EXPECT_EQ(out.report, "");
  EXPECT_EQ(out.polls, poll);
  ASSERT_EQ(out.frames, frames);
  EXPECT_EQ(out.lastPageHash, PageHash(ExpectedFrame(*art, frames - 1)));
  ASSERT_GE(out.calls.size(), 5u);
  EXPECT_EQ(*(out.calls.end() - 5), Op::GetAsyncKeyState);
  EXPECT_EQ(std::vector<Op>(out.calls.end() - 4, out.calls.end()), kEndShow);
  EXPECT_FALSE(out.display.modeSet);
  EXPECT_EQ(out.display.cooperativeLevel, DDSCL_NORMAL);
}

// Every poll of the show. Under the sanitizers, where each case runs many times slower, the
// polls at which the show's way to its end differs: the first frame, a later one and the last
// of the fade in, the first two caption frames and the first of the second band, the last
// caption frame, the first two of the fade out and the show's last poll.
std::vector<int64_t> EscapePolls() {
#ifdef SHOW_SWEEP_SAMPLE
  return {1,
          2,
          kFadeFrames,
          kFirstCaption + 1,
          kFirstCaption + 2,
          kFirstCaption + kFramesPerBand + 1,
          kFirstFadeOut,
          kFirstFadeOut + 1,
          kFirstFadeOut + 2,
          kShowFrames};
#else
  std::vector<int64_t> polls;
  for (int64_t poll = 1; poll <= kShowFrames; ++poll) polls.push_back(poll);
  return polls;
#endif
}

// Named by the poll Escape is down at:
// EveryPoll/EscapeSweep.EndsThroughEndShowAfterTheFramesItsPollAllows/Poll17.
INSTANTIATE_TEST_SUITE_P(EveryPoll, EscapeSweep, ::testing::ValuesIn(EscapePolls()),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                           return "Poll" + std::to_string(info.param);
                         });

struct Fault {
  Op op;
  int64_t call;  // the K-th call of the operation fails
  bool windowVisible;
  uint32_t level;
  bool modeSet;
  int64_t frames = -1;  // presented before the failure, where the case says
};

class FailureSweep : public ShowTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(FailureSweep, EndsWithTheReportAndTheDisplayAsItsStepLeftIt) {
  const Fault& f = GetParam();
  const std::string name(OpName(f.op));
  const ShowOutcome out = RunShow(Options(), {}, CallLog::Failing{f.op, f.call});
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.report.rfind("Run-time error: " + name + " failed with 0x", 0), 0u) << out.report;
  EXPECT_EQ(std::count(out.report.begin(), out.report.end(), '\n'), 1);
  // The failing call is the last one made: no later step runs.
  ASSERT_FALSE(out.calls.empty());
  EXPECT_EQ(out.calls.back(), f.op) << OpName(out.calls.back());
  EXPECT_EQ(std::count(out.calls.begin(), out.calls.end(), f.op), f.call);
  EXPECT_EQ(out.display.windowVisible, f.windowVisible);
  EXPECT_EQ(out.display.cooperativeLevel, f.level);
  EXPECT_EQ(out.display.modeSet, f.modeSet);
  if (f.frames >= 0) {
    EXPECT_EQ(out.frames, f.frames);
  }
}

constexpr uint32_t kNormal = DDSCL_NORMAL, kExclusive = 0x53;
// Per frame: a fade makes one blit, lock, view, unlock and flip; a caption five blits, two of
// each of the rest and one flip.
constexpr int64_t kFirstCaptionBlit = kFadeFrames + 1, kFirstCaptionLock = kFadeFrames + 1;
constexpr int64_t kFirstFadeOutBlit = kFadeFrames + 5 * kCaptionFrames + 1;
constexpr int64_t kFirstFadeOutLock = kFadeFrames + 2 * kCaptionFrames + 1;
constexpr int64_t kFirstFadeOutFlip = kFadeFrames + kCaptionFrames + 1;

std::vector<Fault> Steps() {
  std::vector<Fault> faults = {
      {Op::DirectX7, 1, false, kNormal, false},
      {Op::DirectDrawCreate, 1, false, kNormal, false},
      {Op::ShowMainWindow, 1, false, kNormal, false},
      {Op::MainWindowHandle, 1, true, kNormal, false},
      {Op::SetCooperativeLevel, 1, true, kNormal, false},
      {Op::SetDisplayMode, 1, true, kExclusive, false},
      {Op::CreateSurface, 1, true, kExclusive, true},
      {Op::GetAttachedSurface, 1, true, kExclusive, true},
      {Op::GetSurfaceDesc, 1, true, kExclusive, true},
      {Op::AppDirectory, 1, true, kExclusive, true},
      {Op::CreateSurfaceFromFile, 1, true, kExclusive, true},
      {Op::AppDirectory, 2, true, kExclusive, true},
      {Op::CreateSurfaceFromFile, 2, true, kExclusive, true},
      {Op::CreateSurface, 2, true, kExclusive, true},
      {Op::CreateSurface, 3, true, kExclusive, true},
      {Op::SetColorKey, 1, true, kExclusive, true},
      {Op::BltFast, 1, true, kExclusive, true, 0},
      {Op::Lock, 1, true, kExclusive, true, 0},
      {Op::GetLockedArray, 1, true, kExclusive, true, 0},
      {Op::Unlock, 1, true, kExclusive, true, 0},
      {Op::Flip, 1, true, kExclusive, true, 0},
      {Op::BltFast, kFirstCaptionBlit, true, kExclusive, true, kFadeFrames},
      {Op::Lock, kFirstCaptionLock, true, kExclusive, true, kFadeFrames},
      {Op::GetLockedArray, kFirstCaptionLock, true, kExclusive, true, kFadeFrames},
      {Op::Unlock, kFirstCaptionLock, true, kExclusive, true, kFadeFrames},
      {Op::Flip, kFadeFrames + 1, true, kExclusive, true, kFadeFrames},
      {Op::BltFast, kFirstFadeOutBlit, true, kExclusive, true, kFirstFadeOut},
      {Op::Lock, kFirstFadeOutLock, true, kExclusive, true, kFirstFadeOut},
      {Op::GetLockedArray, kFirstFadeOutLock, true, kExclusive, true, kFirstFadeOut},
      {Op::Unlock, kFirstFadeOutLock, true, kExclusive, true, kFirstFadeOut},
      {Op::Flip, kFirstFadeOutFlip, true, kExclusive, true, kFirstFadeOut},
      {Op::RestoreDisplayMode, 1, true, kExclusive, true, kShowFrames},
      {Op::MainWindowHandle, 2, true, kExclusive, false, kShowFrames},
      {Op::SetCooperativeLevel, 2, true, kExclusive, false, kShowFrames},
  };
  // Every call of the second caption frame, each failing in its turn.
  for (int64_t blit = 1; blit <= 5; ++blit)
    faults.push_back(
        {Op::BltFast, kFirstCaptionBlit + 5 + blit - 1, true, kExclusive, true, kFadeFrames + 1});
  for (Op op : {Op::Lock, Op::GetLockedArray, Op::Unlock})
    for (int64_t k = 0; k < 2; ++k)
      faults.push_back({op, kFirstCaptionLock + 2 + k, true, kExclusive, true, kFadeFrames + 1});
  faults.push_back({Op::Flip, kFadeFrames + 2, true, kExclusive, true, kFadeFrames + 1});
  return faults;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FailureSweep, ::testing::ValuesIn(Steps()),
                         [](const auto& info) {
                           return std::string(OpName(info.param.op)) + "_" +
                                  std::to_string(info.param.call);
                         });

TEST(FailureSweepTable, FailsEveryOperationThatReportsAStatus) {
  std::set<Op> swept;
  for (const Fault& f : Steps()) swept.insert(f.op);
  for (const OpInfo& info : kOperations)
    EXPECT_EQ(swept.count(info.op), info.reportsStatus ? 1u : 0u) << info.name;
}

}  // namespace
