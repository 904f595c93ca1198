#pragma once
// Handing places to Windows Explorer and web addresses to the browser.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_manager.h"
#include "platform/op_result.h"
#include "platform/opener.h"

namespace qv::win32 {

// One argument quoted by the usual Windows command-line rules: in double quotes
// when it holds a blank or a tab or is empty, inner quotes escaped with a
// backslash, backslashes doubled where they precede a quote.
std::wstring quote_argument(std::wstring_view argument);

// The command line that starts Explorer from the Windows folder (never one
// found on the search path) with `raw_arguments` placed unchanged after it.
std::wstring explorer_command_line(const std::wstring& explorer, std::wstring_view raw_arguments);
// Explorer takes switches that start with "/" and resolves paths through the
// shell: each path is handed over with Windows' own separators, also one that
// came in the "/" form (a typed folder, a name joined with "/").
// "/select," and the path in double quotes: Explorer shows the folder with the file selected.
std::wstring reveal_arguments(const std::filesystem::path& file);
// The path, quoted where it must be: Explorer opens the folder, or the file with its program.
std::wstring open_arguments(const std::filesystem::path& path);

// Starts Explorer with `raw_arguments` and does not wait for it.
OpResult start_explorer(std::wstring_view raw_arguments);
// Shows `file` selected in its folder.
OpResult reveal_in_explorer(const std::filesystem::path& file);
// Opens a folder, or a file with the program the user associates with it.
OpResult open_in_explorer(const std::filesystem::path& path);
// Opens an https address in the user's browser (ShellExecuteW); any other scheme is refused.
OpResult open_url(std::string_view url);

// Web addresses through ShellExecuteW (https only), folders and files through Explorer.
class ShellOpener final : public Opener {
public:
    OpResult open_url(const std::string& url) override { return win32::open_url(url); }
    OpResult open_path(const std::filesystem::path& path) override { return open_in_explorer(path); }
};

// Explorer with "/select,".
class ExplorerFileManager final : public FileManager {
public:
    OpResult reveal_file(const std::filesystem::path& file) override { return reveal_in_explorer(file); }
};

// %APPDATA% read as UTF-16; nothing when it is not set.
std::optional<std::filesystem::path> appdata_folder();

}  // namespace qv::win32
