// Preloaded into a program under test, a fault at one call of renameat2: RENAME_FAULT="N:EIO"
// makes the Nth call fail with EIO; "N:SIGINT" (SIGTERM, SIGHUP) raises that signal just before
// the Nth call goes ahead, as a Ctrl+C that lands between two renames. Other calls, and every
// call without RENAME_FAULT, are the system's.
#include <dlfcn.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) {
  using Rename = int (*)(int, const char*, int, const char*, unsigned);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  static int calls = 0;
  int at = 0;
  char fault[16] = "";
  if (const char* setting = std::getenv("RENAME_FAULT"))
    std::sscanf(setting, "%d:%15s", &at, fault);
  if (++calls == at) {
    if (std::strcmp(fault, "EIO") == 0) {
      errno = EIO;
      return -1;
    }
    const int signal = std::strcmp(fault, "SIGINT") == 0    ? SIGINT
                       : std::strcmp(fault, "SIGTERM") == 0 ? SIGTERM
                       : std::strcmp(fault, "SIGHUP") == 0  ? SIGHUP
                                                            : 0;
    if (signal != 0) std::raise(signal);
  }
  return real(fromFolder, from, toFolder, to, flags);
}
