// The least SDL2 program that does what the show's screen does: a full-screen window on the
// desktop's mode, one page-sized streaming texture, and the show's 472 pages presented the way
// the SDL backend presents them (same renderer, hints, scaling and synchronisation), each after
// the period of the frame before it, asleep in between. Its processor time and peak memory are
// the yardsticks for the show's. With TAVREN_PRESENT_LOG naming a file it logs its presents as
// the show does.
#include <SDL.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/backend.h"
#include "show/show_constants.h"

namespace {

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SleepUntil(int64_t ns) {
  const timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// The show ends a frame at its first clock reading past the period: a millisecond later.
int64_t FramePeriodNs(int32_t frame) {
  const bool caption = show::FrameAt(frame).phase == show::Frame::Phase::Caption;
  return (int64_t{caption ? show::kCaptionPeriodMs : show::kFadePeriodMs} + 1) * 1000000;
}

int Fail() {
  std::fprintf(stderr, "sdl-baseline: %s\n", SDL_GetError());
  return 1;
}

}  // namespace

int main() {
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail();
  SDL_Window* window =
      SDL_CreateWindow("baseline", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kDisplayWidth,
                       kDisplayHeight, SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   kDisplayWidth, kDisplayHeight)
               : nullptr;
  if (texture == nullptr || SDL_RenderSetLogicalSize(renderer, kDisplayWidth, kDisplayHeight) != 0)
    return Fail();
  std::FILE* log = nullptr;
  if (const char* path = std::getenv("TAVREN_PRESENT_LOG"); path != nullptr && *path != '\0') {
    log = std::fopen(path, "w");
    if (log == nullptr) {
      std::perror(path);
      return 1;
    }
  }
  std::vector<Uint8> page(static_cast<size_t>(kDisplayWidth) * kDisplayHeight * 4, 0x40);
  int64_t frameStart = MonotonicNs();
  for (int32_t frame = 0; frame < show::kShowFrames; ++frame) {
    SDL_UpdateTexture(texture, nullptr, page.data(), kDisplayWidth * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    if (log != nullptr)
      std::fprintf(log, "present %.3f\n", static_cast<double>(MonotonicNs()) / 1e6);
    SDL_PumpEvents();
    frameStart += FramePeriodNs(frame);
    SleepUntil(frameStart);
  }
  if (log != nullptr) std::fclose(log);
  SDL_Quit();
  return 0;
}
