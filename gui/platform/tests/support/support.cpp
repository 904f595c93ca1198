/*
 * Test helpers that clear proxy variables and read whole files. On POSIX there is also
 * RecordingTools, which writes shell scripts into a temporary bin folder put first on PATH, so
 * that programs started by the code under test only log their arguments. calls_now parses that
 * log, and calls polls it until enough calls appear.
 */
#include "support.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qv::test {

namespace fs = std::filesystem;

void clear_proxy_environment() {
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        set_env(proxy, std::nullopt);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

#ifndef _WIN32
namespace {
std::string current_path_with(const fs::path& first) {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to /usr/bin:/bin, so ordinary tools stay reachable behind the bin
    // folder.
    return first.string() + ":" + (path ? path : "/usr/bin:/bin");
}
}  // namespace

// folder_ is declared before log_ and path_, so its folder exists when they are built from it.
RecordingTools::RecordingTools(const std::vector<std::string>& names)
    : log_(folder_.path() / "calls.log"), path_("PATH", current_path_with(folder_.path() / "bin")) {
    for (const std::string& name : names) {
        // One append per call: tools started together must not interleave their lines.
        const fs::path script = folder_.write("bin/" + name,
                                              "#!/bin/sh\nrec='" + name + "\n'\nfor a in \"$@\"; do rec=\"$rec$a\n\"; done\n"
                                              "printf '%s--\\n' \"$rec\" >> '" + log_.string() + "'\n");
        // Owner read, write and execute plus group read and execute, so the scripts can run.
        fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
}

std::vector<std::vector<std::string>> RecordingTools::calls_now() const {
    std::vector<std::vector<std::string>> calls;
    std::istringstream in(read_file(log_));
    std::vector<std::string> current;
    // Lines collect until a line "--", and the first line of each call is the tool's name. Lines
    // after the last "--" are left out, and a missing log reads as empty, which gives no calls.
    for (std::string line; std::getline(in, line);) {
        if (line == "--") {
            calls.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return calls;
}

std::vector<std::vector<std::string>> RecordingTools::calls(std::size_t count) const {
    // The tools run detached: wait for their log, without asserting on how long that takes.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto calls = calls_now();
    while (calls.size() < count && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        calls = calls_now();
    }
    return calls;
}

#endif

}  // namespace qv::test
