// The pieces the recorder's video and the page's encoder share to take the presented pages: a
// page held until the next one, or the end, gives its duration; and the backend's presents and
// clock readings as the records they take.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/host_runtime.h"
#include "app/presented_pages.h"
#include "platform/call_observer.h"
#include "tests/expected_show.h"
#include "tests/show_fixture.h"

namespace {

struct Handed {
  uint8_t tag;  // the first byte of the page handed on
  int64_t index;
  uint32_t durationMs;
  bool operator==(const Handed&) const = default;
};

void PrintTo(const Handed& h, std::ostream* out) {
  *out << "{page " << int{h.tag} << ", index " << h.index << ", " << h.durationMs << " ms}";
}

// Presented pages as the backend reports them: each page's start reading and the reading that
// ended the wait of the page before.
struct Reading {
  uint32_t start, lastWaitEnd;
};

struct Case {
  const char* name;
  std::vector<Reading> pages;
  uint32_t waitEnd;  // of the last page
  std::vector<Handed> handed;
};

TEST(HeldPage, HandsEachPageWithItsDurationOnceTheNextOrTheEndGivesIt) {
  const std::vector<Case> cases = {
      {"one page", {{100, 0}}, 150, {{0, 0, 50}}},
      {"fade then captions",
       {{0, 0}, {201, 200}, {253, 252}},
       303,
       {{0, 0, 200}, {1, 1, 51}, {2, 2, 50}}},
      // The clock wraps at 32 bits between two readings of a wait.
      {"across the wrap", {{4294967200u, 0}, {105, 104}}, 155, {{0, 0, 200}, {1, 1, 50}}},
      // A run that ended at its present: the end gives the frame a wait it never read.
      {"wait never read", {{40, 0}, {241, 240}}, 442, {{0, 0, 200}, {1, 1, 201}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Handed> handed;
    HeldPage held(
        [&](const std::vector<uint8_t>& pixels, int64_t index, uint32_t durationMs, std::string&) {
          handed.push_back({pixels.at(0), index, durationMs});
          return true;
        });
    std::string error;
    for (size_t i = 0; i < c.pages.size(); ++i) {
      const std::vector<uint8_t> pixels(16, static_cast<uint8_t>(i));
      ASSERT_TRUE(held.Add(
          {pixels, static_cast<int64_t>(i), c.pages[i].start, c.pages[i].lastWaitEnd}, error));
      // Only the pages before this one are known to have ended.
      EXPECT_EQ(handed.size(), i);
    }
    EXPECT_TRUE(held.Finish(c.waitEnd, error));
    EXPECT_EQ(handed, c.handed);
    EXPECT_EQ(error, "");
  }
}

TEST(HeldPage, WithNoPageFinishHandsNothingAndSaysSo) {
  int calls = 0;
  HeldPage held([&](const std::vector<uint8_t>&, int64_t, uint32_t, std::string&) {
    ++calls;
    return true;
  });
  std::string error;
  EXPECT_FALSE(held.Finish(100, error));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(error, "");
}

TEST(HeldPage, AHandThatFailsGivesItsReasonFromAddAndFinish) {
  HeldPage held([](const std::vector<uint8_t>&, int64_t index, uint32_t, std::string& error) {
    error = "cannot take page " + std::to_string(index);
    return false;
  });
  const std::vector<uint8_t> pixels(16, 7);
  std::string error;
  EXPECT_TRUE(held.Add({pixels, 0, 0, 0}, error)) << "the first page is only held";
  EXPECT_FALSE(held.Add({pixels, 1, 201, 200}, error));
  EXPECT_EQ(error, "cannot take page 0");
  error.clear();
  EXPECT_FALSE(held.Finish(400, error));
  EXPECT_EQ(error, "cannot take page 0");
}

// Ends the run straight after its `flip`-th Flip, as the recorder does for a stop signal.
class StopAtFlip : public CallObserver {
 public:
  explicit StopAtFlip(int64_t flip) : flip_(flip) {}
  void Called(const CallRecord& call) override {
    if (call.op == Op::Flip && ++flips_ == flip_) throw HostStopped{15};
  }

 private:
  int64_t flip_, flips_ = 0;
};

struct Road {
  const char* name;
  int64_t escapeFromPoll;  // 0: never
  int64_t stopAtFlip;      // 0: never
  uint32_t msPerReading;
  int64_t pages;
  uint32_t lastPageMs;  // from its start to LastWaitEnd
};

using PresentedPages = ShowTest;

TEST_F(PresentedPages, EachComesWithItsReadingsAndTheEndGivesTheLastItsWait) {
  using namespace expected;
  const std::vector<Road> roads = {
      {"the whole show", 0, 0, 1, kShowFrames, kFadeFrameMs},
      // A fade frame polls Escape between its present and its wait, which never reads the clock.
      {"escape before a fade frame's wait", 5, 0, 1, 5, kFadeFrameMs},
      {"stopped at a fade frame's present", 0, 3, 1, 3, kFadeFrameMs},
      {"stopped at a caption's present", 0, kFirstCaption + 5, 1, kFirstCaption + 5,
       kCaptionFrameMs},
      // Every wait is over at its first reading, so a frame lasts a reading.
      {"a second a reading, stopped", 0, 3, 1000, 3, 1000},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    MemoryBackend::Options options = Options();
    options.keepPages = false;
    options.clockStart = 4294967000u;  // the show runs across the clock's wrap
    options.escapeFromPoll = road.escapeFromPoll;
    options.msPerReading = road.msPerReading;
    MemoryBackend backend(options);
    struct Taken {
      int64_t index;
      uint32_t start, lastWaitEnd;
    };
    std::vector<Taken> taken;
    TakePresentedPages(backend, [&](const PresentedPage& page) {
      EXPECT_EQ(page.pixels.size(), size_t{kScreenW} * kScreenH * 4);
      taken.push_back({page.index, page.start, page.lastWaitEnd});
    });
    StopAtFlip stop(road.stopAtFlip);
    HostRun run;
    run.observer = &stop;
    RunHost(
        backend, [](const std::string& line) { ADD_FAILURE() << line; }, run);

    ASSERT_EQ(static_cast<int64_t>(taken.size()), road.pages);
    for (int64_t i = 0; i < road.pages; ++i) {
      const Taken& page = taken[static_cast<size_t>(i)];
      EXPECT_EQ(page.index, i);
      // The frame read the clock for its start and not again before its present.
      EXPECT_EQ(page.start + road.msPerReading, backend.presentTicks[static_cast<size_t>(i)]);
      // The wait of the frame before ended at the reading just before this frame's start.
      if (i > 0) {
        EXPECT_EQ(page.lastWaitEnd, page.start - road.msPerReading) << "page " << i;
      }
    }
    EXPECT_EQ(LastWaitEnd(backend, road.msPerReading) - taken.back().start, road.lastPageMs);
  }
}

}  // namespace
