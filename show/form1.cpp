// The spine of the show: setup of the display and the surface set, the order of the phases,
// and the three operations every frame shares (the Escape poll, the pacing wait, the end).
#include "show/form1.h"

#include <string>

#include "platform/host.h"
#include "show/show_constants.h"

using namespace show;

namespace {

// dwFlags names the fields that are filled in; a size set without its flag would not count.
void DescribeOffscreen(DDSURFACEDESC2& desc, int32_t width, int32_t height) {
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  desc.dwWidth = static_cast<uint32_t>(width);
  desc.dwHeight = static_cast<uint32_t>(height);
}

int32_t WindowHandle() {
  int32_t handle = 0;
  Check(MainWindowHandle(&handle));
  return handle;
}

std::string Directory() {
  std::string directory;
  Check(AppDirectory(&directory));
  return directory;
}

}  // namespace

// The captions rely on the fade in having ended at level 0, the full background. Escape can end
// the show from within any of the three middle phases.
void Form1::Form_Load() {
  SetUpShow();
  FadeScreen(kFadeIn);
  PlayCaptions();
  FadeScreen(kFadeOut);
  EndShow();
}

// The order matters: the cooperative level comes before the mode, and both before the flipping
// primary surface, which needs exclusive use of the display.
void Form1::SetUpShow() {
  Check(DirectX7::Create(&dx));
  Check(dx->DirectDrawCreate("", &dd));
  Check(ShowMainWindow());
  Check(dd->SetCooperativeLevel(WindowHandle(), kShowLevel));
  Check(dd->SetDisplayMode(kScreenWidth, kScreenHeight, kScreenBits, 0, 0));

  primaryDesc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  primaryDesc.dwBackBufferCount = 1;
  Check(dd->CreateSurface(primaryDesc, &primary));

  // The back buffer was made along with the primary, so it is fetched rather than created. Its
  // description is read here for FadeScreen's locks.
  DDSCAPS2 backCaps{};
  backCaps.dwCaps = DDSCAPS_BACKBUFFER;
  Check(primary->GetAttachedSurface(backCaps, &backBuffer));
  Check(backBuffer->GetSurfaceDesc(backBufferDesc));

  DescribeOffscreen(backgroundDesc, kScreenWidth, kScreenHeight);
  Check(dd->CreateSurfaceFromFile(Directory() + kPathSeparator + std::string(kBackgroundFile),
                                  backgroundDesc, &backgroundSurface));
  DescribeOffscreen(captionSheetDesc, kCaptionWidth, kSheetHeight);
  Check(dd->CreateSurfaceFromFile(Directory() + kPathSeparator + std::string(kCaptionSheetFile),
                                  captionSheetDesc, &captionSheet));

  // Both strips have one caption's size, because the blend walks them together with a single width
  // and height.
  DescribeOffscreen(stripPlainDesc, kCaptionWidth, kCaptionHeight);
  Check(dd->CreateSurface(stripPlainDesc, &stripPlain));
  DescribeOffscreen(stripBlendDesc, kCaptionWidth, kCaptionHeight);
  Check(dd->CreateSurface(stripBlendDesc, &stripBlend));

  DDCOLORKEY white{};
  // Equal low and high values make the key a single colour; CaptionStep's keyed copy depends on
  // it.
  white.dwColorSpaceLowValue = kKeyColour;
  white.dwColorSpaceHighValue = kKeyColour;
  Check(captionSheet->SetColorKey(DDCKEY_SRCBLT, white));
}

void Form1::EndShow() {
  Check(dd->RestoreDisplayMode());
  Check(dd->SetCooperativeLevel(WindowHandle(), DDSCL_NORMAL));
  TerminateProgram();
}

// When Escape is seen this call does not come back, so callers have no result to test and must
// hold no lock they need released.
void Form1::PollEscape() {
  if (GetAsyncKeyState(VK_ESCAPE) != 0) EndShow();
}

void Form1::WaitFrame(uint32_t frameStart, int32_t periodMs) {
  // The difference of two readings wraps with the counter and is read as signed.
  for (;;) {
    // Time spent drawing counts towards the period, and a late frame returns at the first reading.
    // A start of 0xFFFFFFF0 and a reading of 0x10 give 32.
    const auto elapsed = static_cast<int32_t>(GetTickCount() - frameStart);
    if (elapsed > periodMs) return;
  }
}
