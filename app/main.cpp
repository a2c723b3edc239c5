// The show on the real screen: no arguments, no output but the picture and, on a failure, the
// host's one-line report.
#include <iostream>

#include "app/host_runtime.h"
#include "platform/backend_sdl.h"

int main() {
  SdlBackend screen;
  return RunHost(screen, std::cerr);
}
