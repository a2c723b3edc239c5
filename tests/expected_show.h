// What the show must do, as the tests expect it: the frames of each phase, what each frame
// shows, the periods and the caption place. Written from the show's rules, apart from the
// show's own constants, so a wrong number there still fails the tests.
#pragma once

#include <cstdint>

namespace expected {

// The page: the display mode the show asks for, 32 bits a pixel.
constexpr int32_t kScreenW = 640, kScreenH = 480, kScreenBits = 32;
constexpr int32_t kPlaceX = 180, kPlaceY = 225, kStripW = 285, kStripH = 30;
constexpr int32_t kSheetH = 300, kBands = 10;

constexpr int64_t kFadeFrames = 26;      // levels 250, 240, ..., 0
constexpr int64_t kFramesPerBand = 42;   // weights 0 to 20, then 20 to 0
constexpr int64_t kCaptionFrames = 420;  // ten bands
constexpr int64_t kShowFrames = 472;
constexpr int64_t kFirstCaption = kFadeFrames, kFirstFadeOut = kFadeFrames + kCaptionFrames;

constexpr uint32_t kFadePeriodMs = 200, kCaptionPeriodMs = 50;
// On a clock that moves one millisecond a reading, a frame lasts its period and the first
// reading past it; the whole show is then 52 x 201 + 420 x 51 ms.
constexpr uint32_t kFadeFrameMs = 201, kCaptionFrameMs = 51;
constexpr uint32_t kShowMs = 31872;

constexpr bool IsCaption(int64_t frame) {
  return frame >= kFirstCaption && frame < kFirstFadeOut;
}

struct Frame {
  bool caption;
  int32_t level;  // of a fade frame
  int32_t band;   // 1 to 10, and weight 0 to 20, of a caption frame
  int32_t weight;
};

constexpr Frame FrameAt(int64_t frame) {
  if (frame < kFirstCaption) return {false, static_cast<int32_t>(250 - 10 * frame), 0, 0};
  if (frame >= kFirstFadeOut)
    return {false, static_cast<int32_t>(10 * (frame - kFirstFadeOut)), 0, 0};
  const int64_t i = frame - kFirstCaption, k = i % kFramesPerBand;
  return {true, 0, static_cast<int32_t>(i / kFramesPerBand) + 1,
          static_cast<int32_t>(k <= 20 ? k : 41 - k)};
}

// The index of the frame with `band` at `weight`, on the way up (or down, the second time).
constexpr int64_t CaptionFrameIndex(int32_t band, int32_t weight, bool falling = false) {
  return kFirstCaption + kFramesPerBand * (band - 1) + (falling ? 41 - weight : weight);
}

}  // namespace expected
