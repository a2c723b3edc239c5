// The spine of the show: setup of the display and the surface set, the order of the phases,
// and the three operations every frame shares (the Escape poll, the pacing wait, the end).
#include "show/form1.h"

#include <string>

#include "platform/host.h"

namespace {

constexpr uint32_t kShowLevel =
    DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;  // 0x53
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
constexpr int32_t kScreenBits = 32;
constexpr int32_t kSheetWidth = 285;
constexpr int32_t kSheetHeight = 300;
constexpr int32_t kStripWidth = 285;
constexpr int32_t kStripHeight = 30;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kFadeIn = 0;
constexpr int32_t kFadeOut = 1;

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

void Form1::Form_Load() {
  Check(DirectX7::Create(&dx));
  Check(dx->DirectDrawCreate("", &dd));
  Check(ShowMainWindow());
  Check(dd->SetCooperativeLevel(WindowHandle(), kShowLevel));
  Check(dd->SetDisplayMode(kScreenWidth, kScreenHeight, kScreenBits, 0, 0));

  primaryDesc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  primaryDesc.dwBackBufferCount = 1;
  Check(dd->CreateSurface(primaryDesc, &primary));

  DDSCAPS2 backCaps{};
  backCaps.dwCaps = DDSCAPS_BACKBUFFER;
  Check(primary->GetAttachedSurface(backCaps, &backBuffer));
  Check(backBuffer->GetSurfaceDesc(backBufferDesc));

  DescribeOffscreen(backgroundDesc, kScreenWidth, kScreenHeight);
  Check(
      dd->CreateSurfaceFromFile(Directory() + "\\tavren1.bmp", backgroundDesc, &backgroundSurface));
  DescribeOffscreen(captionSheetDesc, kSheetWidth, kSheetHeight);
  Check(dd->CreateSurfaceFromFile(Directory() + "\\tavren2.bmp", captionSheetDesc, &captionSheet));

  DescribeOffscreen(stripPlainDesc, kStripWidth, kStripHeight);
  Check(dd->CreateSurface(stripPlainDesc, &stripPlain));
  DescribeOffscreen(stripBlendDesc, kStripWidth, kStripHeight);
  Check(dd->CreateSurface(stripBlendDesc, &stripBlend));

  DDCOLORKEY white{};
  white.dwColorSpaceLowValue = kWhite;
  white.dwColorSpaceHighValue = kWhite;
  Check(captionSheet->SetColorKey(DDCKEY_SRCBLT, white));

  FadeScreen(kFadeIn);
  PlayCaptions();
  FadeScreen(kFadeOut);
  EndShow();
}

void Form1::EndShow() {
  Check(dd->RestoreDisplayMode());
  Check(dd->SetCooperativeLevel(WindowHandle(), DDSCL_NORMAL));
  TerminateProgram();
}

void Form1::PollEscape() {
  if (GetAsyncKeyState(VK_ESCAPE) != 0) EndShow();
}

void Form1::WaitFrame(uint32_t frameStart, int32_t periodMs) {
  // The difference of two readings wraps with the counter and is read as signed.
  for (;;) {
    const auto elapsed = static_cast<int32_t>(GetTickCount() - frameStart);
    if (elapsed > periodMs) return;
  }
}
