// The resting clock on a scripted device clock: which readings rest, and what they answer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/resting_clock.h"

namespace {

// The device clock stands still until a rest moves it on to the next millisecond.
struct Device {
  uint64_t now = 0;
  std::vector<uint64_t> rests;  // the millisecond each rest began in
  uint64_t Read() { return now; }
  void Rest(uint64_t ms) {
    rests.push_back(ms);
    now = ms + 1;
  }
};

TEST(RestingClock, TheThirdReadingInAMillisecondRestsIntoTheNext) {
  Device device;
  device.now = 7;
  RestingClock clock;
  auto reading = [&] {
    return clock.Reading([&] { return device.Read(); }, [&](uint64_t ms) { device.Rest(ms); });
  };
  // Two readings of one millisecond answer at once; each later one rests a millisecond on.
  EXPECT_EQ(reading(), 7u);
  EXPECT_EQ(reading(), 7u);
  EXPECT_TRUE(device.rests.empty());
  EXPECT_EQ(reading(), 8u);
  EXPECT_EQ(reading(), 8u);
  EXPECT_EQ(reading(), 9u);
  EXPECT_EQ(device.rests, (std::vector<uint64_t>{7, 8}));
  // A clock that moves by itself never rests.
  device.now = 20;
  EXPECT_EQ(reading(), 20u);
  device.now = 21;
  EXPECT_EQ(reading(), 21u);
  device.now = 22;
  EXPECT_EQ(reading(), 22u);
  EXPECT_EQ(device.rests.size(), 2u);
}

}  // namespace
