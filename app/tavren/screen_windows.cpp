// tavren's screen on Windows' own user32 and GDI. The program is a windowed one, so that started
// from Explorer it opens no console; its report then has no stream to go to, and goes to a
// message box instead.
#include <windows.h>

#include "app/tavren/screen.h"
#include "platform/backends/windows.h"
#include "platform/windows_text.h"

bool CheckScreen(const Presentation& presentation, std::string& error) {
  return WindowsBackend::Check(presentation, error);
}

std::unique_ptr<Backend> MakeScreen(const Presentation& presentation, std::string appDirectory) {
  return std::make_unique<WindowsBackend>(presentation, std::move(appDirectory));
}

// Windows always has its desktop to show a window on.
bool NoDisplay(Backend&) {
  return false;
}

ReportLine ScreenReport(ReportLine toStandardError) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) return toStandardError;
  return [](const std::string& line) {
    MessageBoxW(nullptr, Wide(line).c_str(), L"tavren", MB_OK | MB_ICONERROR);
  };
}
