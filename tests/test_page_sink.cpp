// The pieces the recorder's video and the page's encoder share to take the presented pages: a
// page held until the next one, or the end, gives its duration.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/page_sink.h"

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

}  // namespace
