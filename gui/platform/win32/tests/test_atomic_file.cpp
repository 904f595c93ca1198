// The atomic replace on Windows: content, modes, leftovers, names outside ASCII.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/native_text.h"
#include "platform/atomic_file.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder() : path_(fs::temp_directory_path() / ("qv-atomic-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_ / os::from_utf8("d\xC3\xA9j\xC3\xA0"));
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path path() const { return path_ / os::from_utf8("d\xC3\xA9j\xC3\xA0"); }
    std::string read(std::string_view name) const {
        std::ifstream in(path() / os::from_utf8(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path()))
            out.push_back(os::to_utf8_lossy(entry.path().filename().native()));
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path path_;
};

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(AtomicFileWin32, ReplacesAndKeeps) {
    Folder folder;
    const std::string name = "\xE2\x82\xAC.qvantis";
    ASSERT_TRUE(replace_file(folder.path(), name, bytes("first")));
    EXPECT_EQ(folder.read(name), "first");
    ASSERT_TRUE(replace_file(folder.path(), name, bytes("second, longer")));
    EXPECT_EQ(folder.read(name), "second, longer");

    const auto kept = replace_file(folder.path(), name, bytes("third"), ReplaceMode::KeepExisting);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().code, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(folder.read(name), "second, longer");
    ASSERT_TRUE(replace_file(folder.path(), "new.json", bytes("{}"), ReplaceMode::KeepExisting));
    // No temporary file is left behind, after a success or a failure.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"new.json", name}));

    ASSERT_TRUE(replace_file(folder.path() / "settings.json", std::string_view("{\"a\":1}")));
    EXPECT_EQ(folder.read("settings.json"), "{\"a\":1}");
}

TEST(AtomicFileWin32, MissingFolderFailsWithoutLeftovers) {
    Folder folder;
    const auto result = replace_file(folder.path() / "nope", "x.json", bytes("x"));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().not_found()) << result.error().text();
}

TEST(AtomicFileWin32, StaleTemporaryFilesGo) {
    Folder folder;
    const std::string stale = "s.json.0123456789ab.tmp";
    const std::string fresh = "s.json.ba9876543210.tmp";
    const std::string foreign = "s.json.notours.tmp";
    for (const auto& name : {stale, fresh, foreign}) std::ofstream(folder.path() / os::from_utf8(name)) << "x";
    {
        const HANDLE file = CreateFileW((folder.path() / os::from_utf8(stale)).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME old{};  // 1601: long before STALE_TEMP_AGE
        old.dwLowDateTime = 1;
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
        CloseHandle(file);
    }
    ASSERT_TRUE(replace_file(folder.path(), "s.json", bytes("{}")));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"s.json", fresh, foreign}));
}

}  // namespace
}  // namespace qv
