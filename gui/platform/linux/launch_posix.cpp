/*
 * Copies argv into strings, stopping at argc or at an earlier null entry, and removes an
 * environment variable whose value is set but is not valid UTF-8.
 */
#include "platform/launch.h"

#include <cstdlib>

#include "core/text.h"

namespace qv {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

void unset_if_not_unicode(const char* name) {
    const char* value = std::getenv(name);
    if (value != nullptr && !is_valid_utf8(value)) ::unsetenv(name);
}

}  // namespace qv
