// The Windows build's bridge between the program's UTF-8 text and the system's wide calls, and
// the one wording of a system error. Only the Windows files of the core and the programs use it;
// it includes no system header, so a file that sees the display interface may include it too.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to the system's UTF-16, and back; an ill-formed sequence becomes U+FFFD.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The C library's error number for a system error code, 0 when none says the same.
int ErrnoOf(unsigned long systemError);
// Why a system call failed, worded as on POSIX where an error number says the same ("No such
// file or directory"), else in the system's own words.
std::string SystemReason(unsigned long systemError);
