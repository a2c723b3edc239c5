// The command line and the output streams on Windows. The wide command line is split into
// arguments by the C run time's rules, then made UTF-8: arguments are parted by spaces and tabs
// outside quotes; 2n backslashes before a quote are n backslashes, and the quote opens or closes
// a quoted part; 2n + 1 are n and a literal quote; "" inside a quoted part is a literal quote;
// other backslashes are themselves. The program's own name ends at the first space outside
// quotes, backslashes and all.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/console.h"
#include "platform/windows_text.h"

namespace {

std::vector<std::wstring> Split(const wchar_t* line) {
  std::vector<std::wstring> args;
  const wchar_t* p = line;
  std::wstring program;
  bool quoted = false;
  for (; *p != L'\0' && (quoted || (*p != L' ' && *p != L'\t')); ++p) {
    if (*p == L'"')
      quoted = !quoted;
    else
      program += *p;
  }
  args.push_back(program);
  for (;;) {
    while (*p == L' ' || *p == L'\t') ++p;
    if (*p == L'\0') break;
    std::wstring arg;
    quoted = false;
    while (*p != L'\0' && (quoted || (*p != L' ' && *p != L'\t'))) {
      size_t slashes = 0;
      while (*p == L'\\') ++slashes, ++p;
      if (*p == L'"') {
        arg.append(slashes / 2, L'\\');
        if (slashes % 2 == 1) {
          arg += L'"';
        } else if (quoted && p[1] == L'"') {
          arg += L'"';
          ++p;
        } else {
          quoted = !quoted;
        }
        ++p;
      } else {
        arg.append(slashes, L'\\');
        if (*p != L'\0' && (quoted || (*p != L' ' && *p != L'\t'))) arg += *p++;
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace

void UseUtf8Console(int& argc, char**& argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A console shows the UTF-8 that the program writes as UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  static std::vector<std::string> utf8;
  static std::vector<char*> pointers;
  utf8.clear();
  for (const std::wstring& arg : Split(GetCommandLineW())) utf8.push_back(Utf8(arg));
  pointers.clear();
  for (std::string& arg : utf8) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  argc = static_cast<int>(utf8.size());
  argv = pointers.data();
}
