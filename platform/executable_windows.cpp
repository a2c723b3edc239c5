// Where the running program is, on Windows: the module's file name, wide, as the system says it.
#include <windows.h>

#include "platform/backend.h"
#include "platform/windows_text.h"

std::string ExecutableDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // a long path: asked again with room for it
  }
  const std::string full = Utf8(path);
  const size_t slash = full.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return full.substr(0, slash);
}
