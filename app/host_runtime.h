// The host run time: opens the platform on a backend, makes Form1, raises its load event and
// turns the way the program ended into an exit status (0 on TerminateProgram, 1 on an error).
#pragma once

#include <functional>
#include <ostream>

#include "platform/backend.h"

class Form1;

struct HostRun {
  // Called as the program ends, by whichever road, while its objects still exist.
  std::function<void(Form1&, int exitStatus)> atEnd;
};

int RunHost(Backend& backend, std::ostream& errors, const HostRun& run = {});
