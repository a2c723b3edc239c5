// A program for the screen tests: the SDL backend's main window alone, as the host describes
// Form1, moved on by each SIGUSR1: shown, then full screen, then back on the desktop, then gone.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/host_runtime.h"
#include "platform/backends/sdl.h"

int main() {
  sigset_t steps;
  sigemptyset(&steps);
  sigaddset(&steps, SIGUSR1);
  sigprocmask(SIG_BLOCK, &steps, nullptr);
  SdlBackend backend;
  std::string error;
  if (!backend.Start(FormWindow(), error)) {
    std::fprintf(stderr, "window_probe: %s\n", error.c_str());
    return 1;
  }
  // Waits for the next step with the window's messages handled meanwhile.
  auto next = [&] {
    const timespec pause{0, 10'000'000};
    while (sigtimedwait(&steps, nullptr, &pause) < 0) backend.PumpMessages();
  };
  const std::vector<uint8_t> page(static_cast<size_t>(kDisplayWidth) * 4 * kDisplayHeight, 0x80);
  backend.ShowWindow();
  next();
  if (!backend.EnterFullScreen(error) ||
      !backend.Present(PageView{page.data(), kDisplayWidth * 4}, error)) {
    std::fprintf(stderr, "window_probe: %s\n", error.c_str());
    return 1;
  }
  next();
  backend.LeaveFullScreen();
  next();
  return 0;
}
