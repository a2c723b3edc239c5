// Where the running program is, on POSIX: the link the kernel keeps to its file.
#include <unistd.h>

#include <climits>

#include "platform/backend.h"

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string full(path, static_cast<size_t>(n));
  const size_t slash = full.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string() : full.substr(0, slash);
}
