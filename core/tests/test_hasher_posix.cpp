#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/hasher.h"
#include "support.h"

extern char** environ;

namespace qv {
namespace {

using test::pattern_bytes;
using test::TempDir;

constexpr std::uint64_t MiB = 1048576;

// ---------------------------------------------------------------------------
// Live cross-check against the reference tool.

std::optional<std::string> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto dir = rest.substr(0, colon);
        const std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// The digest that `xxhsum -H3 <file>` prints, as a number.
std::uint64_t reference_digest(const std::string& tool, const std::filesystem::path& file) {
    int out[2];
    if (::pipe(out) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);  // its progress line
    std::string a0 = tool, a1 = "-H3", a2 = file.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (spawned != 0) return 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // "XXH3 (<file>) = <16 hex digits>"
    const auto eq = text.rfind("= ");
    return eq == std::string::npos ? 0 : std::strtoull(text.c_str() + eq + 2, nullptr, 16);
}

TEST(Hasher, MatchesTheReferenceTool) {
    const auto tool = find_on_path("xxhsum");
    if (!tool) GTEST_SKIP() << "xxhsum not on PATH (scripts/deps.sh installs it)";
    const std::uint64_t size = 40 * MiB + 3;
    const auto bytes = pattern_bytes(size, 11);
    TempDir dir;
    const auto file = dir.write("live.bin", bytes);
    EXPECT_EQ(hash_file(file), reference_digest(*tool, file));

    const auto sampled = compute_file_hash(file, size);
    ASSERT_TRUE(sampled);
    const auto offsets = sample_offsets(size);
    struct Piece {
        std::uint64_t offset, length, digest;
    };
    std::vector<Piece> pieces = {{0, EDGE_SAMPLE_SIZE, sampled->head}};
    for (std::size_t i = 0; i < SAMPLE_COUNT; ++i) pieces.push_back({offsets[i], HASH_BUFFER_SIZE, sampled->samples[i]});
    pieces.push_back({tail_offset(size), EDGE_SAMPLE_SIZE, sampled->tail});
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE("piece " + std::to_string(i));
        const auto& p = pieces[i];
        const auto piece_file = dir.write("piece.bin", std::string_view(reinterpret_cast<const char*>(bytes.data() + p.offset),
                                                                         static_cast<std::size_t>(p.length)));
        EXPECT_EQ(p.digest, reference_digest(*tool, piece_file));
    }
}

}  // namespace
}  // namespace qv
