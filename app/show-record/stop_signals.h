// How the system asks show-record to stop, and how it ends when asked: signals on POSIX
// (stop_signals.cpp), the console's control events on Windows (stop_signals_windows.cpp).
#pragma once

#include <string>

// Ctrl+C, a kill and a closed terminal (on Windows Ctrl+C, Ctrl+Break and a closed console) are
// noted from here on, to stop the run at its next present, so that what it has written is
// whole: the frames so far, the trace to its end, the video finished.
void CatchStopSignals();
// The signal that asked the run to stop, 0 while none has.
int StopSignal();
// Its name in the report ("Interrupt").
std::string StopSignalName(int signal);
// Ends the program as that signal ends it, so that whoever sent it sees the program end by it.
[[noreturn]] void EndBySignal(int signal);
// Whether the standard error stream is a terminal, where a progress line may be drawn.
bool StandardErrorIsTerminal();
