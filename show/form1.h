// The show's one window and everything it holds: the display objects, the surfaces and their
// descriptions, and the procedures of the show. Reaches only the display interface and the
// host services.
#pragma once

#include <cstdint>

#include "platform/ddraw.h"
#include "platform/ddraw_types.h"

class Form1 {
 public:
  // The load event: sets up the display, plays the show and ends the program. Never returns.
  void Form_Load();
  // Its first part: the display taken and the surface set made, ready for the first frame.
  void SetUpShow();

  void FadeScreen(int32_t mode);
  void PlayCaptions();
  void CaptionStep(int32_t band, int32_t weight);
  [[noreturn]] void EndShow();
  void PollEscape();
  void WaitFrame(uint32_t frameStart, int32_t periodMs);

  DirectX7* dx = nullptr;
  DirectDraw7* dd = nullptr;
  DirectDrawSurface7* primary = nullptr;
  DirectDrawSurface7* backBuffer = nullptr;
  DirectDrawSurface7* backgroundSurface = nullptr;
  DirectDrawSurface7* captionSheet = nullptr;
  DirectDrawSurface7* stripPlain = nullptr;
  DirectDrawSurface7* stripBlend = nullptr;

  DDSURFACEDESC2 primaryDesc{};
  DDSURFACEDESC2 backBufferDesc{};
  DDSURFACEDESC2 backgroundDesc{};
  DDSURFACEDESC2 captionSheetDesc{};
  DDSURFACEDESC2 stripPlainDesc{};
  DDSURFACEDESC2 stripBlendDesc{};
};
