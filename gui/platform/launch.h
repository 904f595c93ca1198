#pragma once
// What this process was started with, read the platform's own way: its
// arguments and an environment variable that must be valid Unicode.
#include <string>
#include <vector>

namespace qv {

// The arguments, the program's own name first, as UTF-8. `argc`/`argv` are
// main's after the UI toolkit took out the options it consumes. On POSIX they
// are the bytes as given (names that are not UTF-8 stay usable as paths). On
// Windows argv holds only what the ANSI code page can say, so each argument is
// read from the wide command line instead (an unpaired surrogate becomes U+FFFD).
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Removes the environment variable `name` when its value is not valid Unicode
// (UTF-8 on POSIX, UTF-16 on Windows); a valid or unset one stays as it is.
void unset_if_not_unicode(const char* name);

}  // namespace qv
