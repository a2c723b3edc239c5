// tavren's screen on SDL2.
#include "app/tavren/screen.h"
#include "icon/window_icon.h"
#include "platform/backends/sdl.h"

// Ties the program's screen functions to SdlBackend, which does the work behind the Backend
// interface.
bool CheckScreen(const Presentation& presentation, std::string& error) {
  return SdlBackend::Check(presentation, error);
}

std::unique_ptr<Backend> MakeScreen(const Presentation& presentation, std::string appDirectory) {
  return std::make_unique<SdlBackend>(presentation, std::move(appDirectory),
                                      WindowIcon{kWindowIconPixels, kWindowIconSize});
}

bool NoDisplay(Backend& screen) {
  // Unchecked cast: `screen` must be MakeScreen's own object, not a wrapper such as
  // SpokenCaptions.
  return static_cast<SdlBackend&>(screen).NoDisplay();
}

ReportLine ScreenReport(ReportLine toStandardError) {
  // Handed back unchanged, with no message box as on Windows.
  return toStandardError;
}
