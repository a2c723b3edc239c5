// The show's fixed numbers, each in one place: its window, the display it asks for, the art and
// where the captions go, the levels, weights and periods of the two effects, and so the length
// of each phase. Read by the show, the host run time that makes its window, and the recorder.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ddraw_types.h"

namespace show {

// Form1, as the host makes it: 4680 x 3195 twips is 312 x 213 pixels at 15 twips a pixel.
inline constexpr std::string_view kFormCaption = "Form1";
constexpr int32_t kFormClientWidthTwips = 4680;
constexpr int32_t kFormClientHeightTwips = 3195;

constexpr uint32_t kShowLevel =
    DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;  // 0x53
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
constexpr int32_t kScreenBits = 32;

// The art's two files, beside the program; the show joins each to its folder with a backslash.
// The build reads their names from these two lines (SHOW_ART) for the copies it makes.
inline constexpr std::string_view kBackgroundFile = "tavren1.bmp";
inline constexpr std::string_view kCaptionSheetFile = "tavren2.bmp";
constexpr char kPathSeparator = '\\';
// The words the bands say, one a line, beside the art. The show never reads them (it draws its
// captions from the sheet); the host and the tools around it do. The build reads this line too.
inline constexpr std::string_view kCaptionsFile = "captions.txt";
constexpr int32_t kBands = 10;  // caption bands stacked from the top of the sheet, band 1 first
constexpr int32_t kCaptionWidth = 285;
constexpr int32_t kCaptionHeight = 30;
constexpr int32_t kSheetHeight = kBands * kCaptionHeight;
constexpr uint32_t kKeyColour = 0xFFFFFF;  // white in the sheet lets the background through
constexpr int32_t kCaptionLeft = 180;      // the caption place on the screen
constexpr int32_t kCaptionTop = 225;

// The fades lower every colour byte by a level, from the darkest to none and back.
constexpr int32_t kFadeIn = 0;
constexpr int32_t kFadeOut = 1;
constexpr int32_t kDarkest = 250;
constexpr int32_t kLevelStep = 10;
constexpr int32_t kFadePeriodMs = 200;

// The captions blend in twentieths: each band rises through every weight and falls back.
constexpr int32_t kBlendSteps = 20;
constexpr int32_t kCaptionPeriodMs = 50;

constexpr int32_t kFadeFrames = kDarkest / kLevelStep + 1;         // 26
constexpr int32_t kFramesPerBand = 2 * (kBlendSteps + 1);          // 42
constexpr int32_t kCaptionFrames = kBands * kFramesPerBand;        // 420
constexpr int32_t kShowFrames = 2 * kFadeFrames + kCaptionFrames;  // 472

// What the show presents as its frame `index` (0 to kShowFrames - 1), for tools that pick
// frames by what they show.
struct Frame {
  enum class Phase { FadeIn, Caption, FadeOut } phase;
  int32_t level = 0;  // of a fade frame
  int32_t band = 0;   // and weight, of a caption frame
  int32_t weight = 0;
};

constexpr Frame FrameAt(int32_t index) {
  if (index < kFadeFrames) return {Frame::Phase::FadeIn, kDarkest - kLevelStep * index};
  index -= kFadeFrames;
  if (index >= kCaptionFrames)
    return {Frame::Phase::FadeOut, kLevelStep * (index - kCaptionFrames)};
  const int32_t k = index % kFramesPerBand;
  return {Frame::Phase::Caption, 0, index / kFramesPerBand + 1,
          k <= kBlendSteps ? k : kFramesPerBand - 1 - k};
}

}  // namespace show
