// The screen tavren plays on, chosen by the build: SDL2's on Linux (screen_sdl.cpp), Windows'
// own user32 and GDI on Windows (screen_windows.cpp).
#pragma once

#include <memory>
#include <string>

#include "app/host_runtime.h"
#include "platform/presentation.h"

// Whether the system has what `presentation` asks for, asked before the show starts; false
// saying why.
bool CheckScreen(const Presentation& presentation, std::string& error);
// The screen's backend; `appDirectory` empty for the program's own folder.
std::unique_ptr<Backend> MakeScreen(const Presentation& presentation, std::string appDirectory);
// Whether `screen` (made by MakeScreen) could not start for want of a display.
bool NoDisplay(Backend& screen);
// Where the host's one-line report goes: `toStandardError`; on Windows a message box when the
// program has no standard error (started from Explorer, with no console).
ReportLine ScreenReport(ReportLine toStandardError);
