#pragma once
// The command line as the program reads it on Windows.
#include <string>
#include <vector>

namespace qv::win32 {

// The arguments of the wide command line (`wide`, CommandLineToArgvW's split)
// that are still in `argv` once the UI toolkit took out its own options, as
// UTF-8. Taken options are found by comparing each wide argument's ANSI form
// with the next one left in argv; when that does not account for every entry of
// argv, argv itself is read from the ANSI code page.
std::vector<std::string> arguments_left(const std::vector<std::wstring>& wide, int argc, char** argv);

}  // namespace qv::win32
