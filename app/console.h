// A program's command line as UTF-8 and its output as the bytes it writes, whatever the system:
// on POSIX both are so already (console.cpp); on Windows (console_windows.cpp) main's own
// arguments are in the ANSI code page and lose any name outside it, so the wide command line is
// split as the C run time splits it and made UTF-8, and the standard streams are made binary so
// that a line ends in "\n" there too and reads the same as on POSIX.
#pragma once

// Replaces `argc` and `argv` with the UTF-8 arguments, which live until the program ends.
void UseUtf8Console(int& argc, char**& argv);
