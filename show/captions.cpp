// The ten captions, each cross-fading in over the background and back out at one place.
#include "platform/host.h"
#include "show/form1.h"
#include "show/kernels.h"
#include "show/show_constants.h"

using namespace show;

namespace {
constexpr int32_t kLightest = 0;  // weights, in twentieths of the caption
constexpr int32_t kStrongest = kBlendSteps;
}  // namespace

// Both passes include their end weights, so a caption's strongest frame is shown twice running,
// and so is the bare background between two captions. With 20 steps that makes 42 frames a
// caption.
void Form1::PlayCaptions() {
  for (int32_t band = 1; band <= kBands; ++band) {
    for (int32_t pass = 0; pass <= 1; ++pass) {
      const int32_t start = pass == 0 ? kLightest : kStrongest;
      const int32_t end = pass == 0 ? kStrongest : kLightest;
      const int32_t step = pass == 0 ? 1 : -1;
      for (int32_t weight = start; step > 0 ? weight <= end : weight >= end; weight += step)
        CaptionStep(band, weight);
    }
  }
}

// BlendBytes writes its mix over stripBlend, so both strips are filled afresh from the background
// each time; otherwise one frame's mix would feed the next.
void Form1::CaptionStep(int32_t band, int32_t weight) {
  const RECT place{kCaptionLeft, kCaptionTop, kCaptionLeft + kCaptionWidth,
                   kCaptionTop + kCaptionHeight};
  // Bands count from 1: band 1 starts at row 0 of the sheet, band 2 at row kCaptionHeight.
  const RECT bandRect{0, kCaptionHeight * band - kCaptionHeight, kCaptionWidth,
                      kCaptionHeight * band};
  const RECT screen{0, 0, kScreenWidth, kScreenHeight};
  const RECT strip{0, 0, kCaptionWidth, kCaptionHeight};
  const RECT plainLock{};
  const RECT blendLock{};
  ByteArray plainBytes;
  ByteArray blendBytes;

  const uint32_t frameStart = GetTickCount();
  Check(stripPlain->BltFast(0, 0, backgroundSurface, place, DDBLTFAST_WAIT));
  Check(stripBlend->BltFast(0, 0, backgroundSurface, place, DDBLTFAST_WAIT));
  // Pixels of the key colour are skipped and keep the background. There both strips hold the same
  // value, and the blend returns it unchanged at every weight.
  Check(stripBlend->BltFast(0, 0, captionSheet, bandRect, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY));
  Check(stripPlain->Lock(plainLock, stripPlainDesc, DDLOCK_WAIT, 0));
  Check(stripBlend->Lock(blendLock, stripBlendDesc, DDLOCK_WAIT, 0));
  Check(stripPlain->GetLockedArray(plainBytes));
  Check(stripBlend->GetLockedArray(blendBytes));
  BlendBytes(plainBytes, blendBytes, kCaptionWidth, kCaptionHeight, weight);
  Check(stripPlain->Unlock(plainLock));
  Check(stripBlend->Unlock(blendLock));
  // Escape is polled after both unlocks, so the show never ends here with a strip locked.
  PollEscape();
  Check(backBuffer->BltFast(0, 0, backgroundSurface, screen, DDBLTFAST_WAIT));
  Check(backBuffer->BltFast(kCaptionLeft, kCaptionTop, stripBlend, strip, DDBLTFAST_WAIT));
  Check(primary->Flip(nullptr, DDFLIP_WAIT));
  WaitFrame(frameStart, kCaptionPeriodMs);
}
