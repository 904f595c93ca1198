// Started by test_launch with a wide command line: writes the arguments as the
// program reads them, UTF-8, one a line, to standard output.
#include <windows.h>

#include <string>

#include "platform/launch.h"

int main(int argc, char** argv) {
    std::string out;
    for (const std::string& argument : qv::command_line_arguments(argc, argv)) out += argument + "\n";
    DWORD written = 0;  // WriteFile, not the C runtime's text mode, which would add "\r"
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr)
               ? 0
               : 1;
}
