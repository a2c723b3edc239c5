// The fade of the whole screen between black and the background: each frame built afresh from
// the background and lowered by its level.
#include "platform/host.h"
#include "show/form1.h"
#include "show/kernels.h"
#include "show/show_constants.h"

using namespace show;

void Form1::FadeScreen(int32_t mode) {
  const bool fadeIn = mode == kFadeIn;
  const int32_t first = fadeIn ? kDarkest : 0;
  const int32_t last = fadeIn ? 0 : kDarkest;
  const int32_t step = fadeIn ? -kLevelStep : kLevelStep;
  const RECT copyRect{0, 0, kScreenWidth, kScreenHeight};
  const RECT lockRect{};
  ByteArray screenBytes;

  for (int32_t level = first; step > 0 ? level <= last : level >= last; level += step) {
    const uint32_t frameStart = GetTickCount();
    Check(backBuffer->BltFast(0, 0, backgroundSurface, copyRect, DDBLTFAST_WAIT));
    Check(backBuffer->Lock(lockRect, backBufferDesc, DDLOCK_WAIT, 0));
    Check(backBuffer->GetLockedArray(screenBytes));
    DarkenBytes(screenBytes, kScreenWidth, kScreenHeight, level);
    Check(backBuffer->Unlock(lockRect));
    Check(primary->Flip(nullptr, DDFLIP_WAIT));
    PumpMessages();
    PollEscape();
    WaitFrame(frameStart, kFadePeriodMs);
  }
}
