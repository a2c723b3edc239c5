// Preloaded into a program under test, a fault at one call of renameat2: RENAME_FAULT="N:EIO"
// makes the Nth call fail with EIO; "N:SIGINT" (SIGTERM, SIGHUP) raises that signal just before
// the Nth call goes ahead, as a Ctrl+C that lands between two renames. Other calls, and every
// call without RENAME_FAULT, are the system's.
//
// Three faults of the temporary files a program writes, ".NAME.part-XXXXXXXX": "close:NAME"
// makes the close of such a file fail with EIO once it is closed, as a file system that finds
// its error only then; "fsync:NAME" makes its fsync fail with EIO once it has synced, as a disk
// that lost the write-back; "taken:NAME" puts a file of someone else's at the name drawn for
// the first of them just before it is opened, as another program that drew the same name would.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The NAME of a "close:NAME", "fsync:NAME" or "taken:NAME" setting of that kind, or empty.
std::string FaultName(const char* kind) {
  const char* setting = std::getenv("RENAME_FAULT");
  if (setting == nullptr) return {};
  const size_t length = std::strlen(kind);
  if (std::strncmp(setting, kind, length) != 0 || setting[length] != ':') return {};
  return setting + length + 1;
}

// Whether the last name in `path` is a temporary file of `name`.
bool IsTemporaryOf(const char* path, const std::string& name) {
  if (name.empty()) return false;
  const char* slash = std::strrchr(path, '/');
  const std::string base = slash != nullptr ? slash + 1 : path;
  return base.rfind("." + name + ".part-", 0) == 0;
}

using Open = int (*)(int, const char*, int, ...);
using OnFile = int (*)(int);  // close and fsync

int OpenWithFault(const char* symbol, int folder, const char* path, int flags, mode_t mode) {
  const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, symbol));
  static bool taken = false;
  if (!taken && (flags & O_CREAT) != 0 && IsTemporaryOf(path, FaultName("taken"))) {
    taken = true;
    const int other = real(folder, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (other >= 0) {
      const char bytes[] = "someone else's";
      if (write(other, bytes, sizeof bytes - 1) < 0) std::perror("taken");
      reinterpret_cast<OnFile>(dlsym(RTLD_NEXT, "close"))(other);
    }
  }
  return real(folder, path, flags, mode);
}

// Whether `fd` is open on a temporary file of the NAME of a `kind:NAME` setting, read before
// the call that may close it.
bool OnFaultyFile(const char* kind, int fd) {
  const std::string name = FaultName(kind);
  if (name.empty()) return false;
  char path[4096] = "";
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  path[n > 0 ? n : 0] = '\0';
  return IsTemporaryOf(path, name);
}

// The real call of `symbol` on `fd`, made to fail with EIO where it succeeded on a faulty file.
int CallWithFault(const char* kind, const char* symbol, int fd) {
  const auto real = reinterpret_cast<OnFile>(dlsym(RTLD_NEXT, symbol));
  const bool faulty = OnFaultyFile(kind, fd);
  const int done = real(fd);
  if (done == 0 && faulty) {
    errno = EIO;
    return -1;
  }
  return done;
}

}  // namespace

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

extern "C" int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  return OpenWithFault("openat", folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  return OpenWithFault("openat64", folder, path, flags, mode);
}

extern "C" int close(int fd) {
  return CallWithFault("close", "close", fd);
}

extern "C" int fsync(int fd) {
  return CallWithFault("fsync", "fsync", fd);
}
