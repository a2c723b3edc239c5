// On POSIX a program's arguments are the bytes it was given, UTF-8 as the system's names are,
// and its output the bytes it writes.
#include "app/console.h"

void UseUtf8Console(int&, char**&) {}
