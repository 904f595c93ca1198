#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/error.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

bool is_executable_file(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Writes all of `value` to `fd`; used between fork and exec, so nothing that allocates.
void report(int fd, int value) {
    const char* bytes = reinterpret_cast<const char*>(&value);
    std::size_t left = sizeof value;
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

std::optional<fs::path> find_program(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        const fs::path folder(rest.substr(0, colon));
        // An empty or relative entry means a folder below the current one; a
        // program is never taken from there.
        if (folder.is_absolute()) {
            const fs::path candidate = (folder / name).lexically_normal();
            if (is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

OpResult start_detached_process(const fs::path& program, const std::vector<std::string>& arguments) {
    const auto failed = [&](int code) {
        return std::unexpected("could not start " + program.string() + ": " + os_error(code).text());
    };
    // Everything the children use is made before fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
    std::string program_text = program.native();
    argv.push_back(program_text.data());
    std::vector<std::string> args = arguments;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful one closes it.
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return failed(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int code = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return failed(code);
    }
    if (child == 0) {
        // The middle process exits at once, so the program is nobody's child here and is never left a zombie.
        const pid_t grandchild = ::fork();
        if (grandchild < 0) report(pipe_fds[1], errno);
        if (grandchild != 0) ::_exit(0);
        ::setsid();
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != STDIN_FILENO) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
        ::execv(program_text.c_str(), argv.data());
        report(pipe_fds[1], errno);
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t n;
    while ((n = ::read(pipe_fds[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(pipe_fds[0]);
    if (n == static_cast<ssize_t>(sizeof code)) return failed(code);
    return {};
}

}  // namespace qv
