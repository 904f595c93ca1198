#pragma once
// Program start: environment, window, shared state, the folder named on the
// command line, handlers, then the event loop.
#include <QString>

#include <optional>
#include <span>
#include <string>

namespace qv {

// The folder that the first argument (UTF-8, or the bytes as given on POSIX)
// names, and whether it named a baseline file (a verify of the folder then
// starts once the window is up).
struct StartupFolder {
    QString folder;
    bool verify = false;
};
std::optional<StartupFolder> startup_folder(std::span<const std::string> args);

// Whether any argument (the program's own name included) is a smoke-test
// switch: build everything, then exit without showing the window.
bool has_smoke_test_switch(std::span<const std::string> args);

// Leaves a valid QT_QPA_PLATFORM alone and drops one that is not valid
// Unicode, so that Qt picks the native backend.
void choose_platform_backend();

// Runs the program; the process's exit status.
int run_app(int argc, char** argv);

}  // namespace qv
