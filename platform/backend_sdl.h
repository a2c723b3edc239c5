// The real screen, keyboard and clock through SDL2. Does: the hidden 312 x 213 window "Form1",
// full screen on the desktop's own mode with the 640 x 480 page scaled to fit (4:3 kept, black
// bars, nearest pixels), presentation synchronised to the display, an Escape latch that keeps
// a tap between two polls, close requests ignored, signals left to end the process.
// Does not: switch the monitor's mode.
#pragma once

#include <string>

#include "platform/backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

class SdlBackend : public Backend {
 public:
  SdlBackend() = default;
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool Start(std::string& error) override;
  void ShowWindow() override;
  bool EnterFullScreen(std::string& error) override;
  void LeaveFullScreen() override;
  void Present(PageView page) override;
  void PumpMessages() override;
  uint32_t Ticks() override;
  bool EscapePressed() override;

 private:
  static int WatchEvent(void* self, SDL_Event* event);
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool started_ = false;
  volatile bool escapeLatched_ = false;
};
