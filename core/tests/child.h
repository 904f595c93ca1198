#pragma once
// Runs a piece of a test in a forked child and hands back the text it returns.
// Used where the test process itself cannot show a behaviour: root reads through
// any permission bits, and a descriptor or address-space limit must not outlive the check.
// Forked children are POSIX's; run_with_memory_cap is the portable entry.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support.h"  // make_sparse_file, which tests using a child often need

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

enum class ChildUser { Same, Nobody };

// `body` must not use test assertions; it reports through the text it returns.
// Empty optional: the child could not be started or could not drop to nobody.
inline std::optional<std::string> run_in_child(ChildUser user, const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        if (user == ChildUser::Nobody && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            out = "0";
        } else {
            out = "1" + body();
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string in;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) break;
        in.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || in.empty() || in[0] != '1') return std::nullopt;
    return in.substr(1);
}

// For a child: caps its address space at what it maps now plus `headroom`
// bytes, so that unbounded memory use fails there instead of taking the machine.
inline bool limit_address_space(std::size_t headroom) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages)) return false;
    const auto limit = static_cast<rlim_t>(pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + headroom);
    const rlimit rl{limit, limit};
    return setrlimit(RLIMIT_AS, &rl) == 0;
}

// Makes the temporary tree reachable for the unprivileged child.
inline void open_for_others(const std::filesystem::path& root) {
    std::filesystem::permissions(root, std::filesystem::perms::others_read | std::filesystem::perms::others_exec |
                                           std::filesystem::perms::group_read | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
}

}  // namespace qv::test
#endif

namespace qv::test {

// Runs `body` with this process's address space capped at what it maps now
// plus `headroom` bytes, so that unbounded memory use fails there instead of
// taking the machine: in a forked child on POSIX, whose cap goes with it.
// Windows forks nothing and has no such cap: there `body` runs in this process
// uncapped, and the test's own checks (an error text that only a size check
// gives) must show that nothing was read. A text starting with "skip" when no
// cap could be set; empty when the child crashed or could not start.
inline std::optional<std::string> run_with_memory_cap(std::size_t headroom, const std::function<std::string()>& body) {
#ifdef _WIN32
    (void)headroom;
    return body();
#else
    return run_in_child(ChildUser::Same, [&]() -> std::string {
        if (!limit_address_space(headroom)) return "skip: cannot limit the address space";
        return body();
    });
#endif
}

}  // namespace qv::test
