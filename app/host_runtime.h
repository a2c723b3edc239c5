// The host run time: opens the platform on a backend, makes Form1 and its window, raises its
// load event and turns the way the program ended into an exit status (0 on TerminateProgram,
// 1 on an error, reported in one line).
#pragma once

#include <functional>
#include <ostream>

#include "platform/backend.h"
#include "platform/call_observer.h"

class Form1;

struct HostRun {
  // Watches the platform's calls; only the recorder and the tests install one.
  CallObserver* observer = nullptr;
  // Called as the program ends, by whichever road, while its objects still exist.
  std::function<void(Form1&, int exitStatus)> atEnd;
};

// Form1's window as the host makes it, in pixels.
WindowSpec FormWindow();

int RunHost(Backend& backend, std::ostream& errors, const HostRun& run = {});
