// The least SDL2 program that does what the show's screen does: a full-screen window on the
// desktop's mode and one page-sized streaming texture presented, held for a moment. Its peak
// memory is the yardstick for the show's.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "platform/backend.h"

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "sdl-baseline: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("baseline", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kDisplayWidth,
                       kDisplayHeight, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   kDisplayWidth, kDisplayHeight)
               : nullptr;
  if (texture == nullptr) {
    std::fprintf(stderr, "sdl-baseline: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RenderSetLogicalSize(renderer, kDisplayWidth, kDisplayHeight);
  std::vector<Uint8> page(kDisplayWidth * kDisplayHeight * 4, 0x40);
  for (int frame = 0; frame < 30; ++frame) {
    SDL_UpdateTexture(texture, nullptr, page.data(), kDisplayWidth * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    SDL_PumpEvents();
  }
  SDL_Quit();
  return 0;
}
