// show-record's stop signals on POSIX: SIGINT, SIGTERM and SIGHUP noted by a handler, and raised
// again once the run has written what it has.
#include "app/show-record/stop_signals.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void NoteSignal(int signal) {
  if (stopSignal == 0) stopSignal = signal;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored when the program started (nohup's SIGHUP) stays ignored.
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int StopSignal() {
  return stopSignal;
}

std::string StopSignalName(int signal) {
  return strsignal(signal);
}

void EndBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);  // a signal that would not end the program when raised
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}
