// The host run time: opens the platform on a backend, makes Form1 and its window, raises its
// load event and turns the way the program ended into an exit status (0 on TerminateProgram,
// 1 on an error, reported in one line).
#pragma once

#include <functional>
#include <string>

#include "platform/backend.h"
#include "platform/call_observer.h"

class Form1;

struct HostRun {
  // Watches the platform's calls; only the recorder and the tests install one.
  CallObserver* observer = nullptr;
  // Called as the program ends, by whichever road, while its objects still exist.
  std::function<void(Form1&, int exitStatus)> atEnd;
};

// Thrown by a program's observer between two of the show's calls to end the run there, as a
// signal asks: the host ends it as it ends any run, with the status 128 + `signal`.
struct HostStopped {
  int signal;
};

// Form1's window as the host makes it, in pixels.
WindowSpec FormWindow();

// Takes the host's report of an error, one whole line without its newline, as it happens.
using ReportLine = std::function<void(const std::string& line)>;

// Writes a report line to the standard error stream and flushes it: a lost display ends the
// process straight after its report.
void ReportToStandardError(const std::string& line);

int RunHost(Backend& backend, const ReportLine& report, const HostRun& run = {});
