// show-record's stop signals on Windows: the console's control events (Ctrl+C, Ctrl+Break, the
// console closed, the user logging off or the system shutting down) noted by a handler, as the
// signals are on POSIX, and the program ended as Ctrl+C ends a console program.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "app/show-record/stop_signals.h"

namespace {

// The numbers the C library gives the same requests: SIGINT, SIGBREAK, and SIGHUP's for a
// console that goes away (the C library here has no SIGHUP).
constexpr int kInterrupt = 2, kBreak = 21, kHangup = 1;

std::atomic<int> stopSignal{0};

BOOL WINAPI NoteEvent(DWORD event) {
  const int signal = event == CTRL_C_EVENT       ? kInterrupt
                     : event == CTRL_BREAK_EVENT ? kBreak
                                                 : kHangup;
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
  // The system ends the process as soon as the handler of a closed console returns: this one
  // waits instead, for the run to end itself at its next present (within the system's grace).
  if (signal == kHangup) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CatchStopSignals() {
  SetConsoleCtrlHandler(NoteEvent, TRUE);
}

int StopSignal() {
  return stopSignal.load();
}

std::string StopSignalName(int signal) {
  switch (signal) {
    case kInterrupt:
      return "Interrupt";
    case kBreak:
      return "Ctrl+Break";
    default:
      return "Hangup";
  }
}

void EndBySignal(int) {
  std::fflush(nullptr);
  // STATUS_CONTROL_C_EXIT: the status of a console program that Ctrl+C ended.
  ExitProcess(0xC000013Au);
}

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}
