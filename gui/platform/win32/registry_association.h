#pragma once
// The per-user registration of this program as one that opens baseline files,
// under HKEY_CURRENT_USER\Software\Classes: a programmatic identifier with its
// open command and icon, offered for ".qvantis" through OpenWithProgids (never
// made the default).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/association_store.h"
#include "platform/op_result.h"

namespace qv::win32 {

inline constexpr std::wstring_view PROG_ID = L"Quorvantis.Manifest";
inline constexpr std::string_view BASELINE_TYPE_NAME = "Quorvantis Baseline";
inline constexpr std::wstring_view BASELINE_EXTENSION = L".qvantis";
inline constexpr std::string_view OPEN_VERB_CAPTION = "Open";
inline constexpr std::wstring_view CLASSES_KEY = L"Software\\Classes";

// Sets a REG_SZ value under HKEY_CURRENT_USER (the empty name is the key's
// default value), creating missing keys on the way. The errors read "could not
// open registry key {key} (error {code})" and "could not write registry value
// {name} (error {code})".
OpResult write_hkcu_string(std::wstring_view key, std::wstring_view value_name, std::string_view text);

// The program part of a command line: the text inside a leading pair of double
// quotes (up to the end when the closing one is missing), else the first run
// of characters that are not white space; nothing for a blank command.
std::optional<std::string> command_first_token(std::string_view command);

// The form two program paths are compared in: no leading "\\?\" (however many),
// "\" for "/", lower case.
std::string normalize_path_for_compare(std::string_view path);

class RegistryAssociationStore final : public AssociationStore {
public:
    // `classes_key`: where the classes live under HKEY_CURRENT_USER (tests use a scratch key).
    explicit RegistryAssociationStore(std::wstring classes_key = std::wstring(CLASSES_KEY));

    // Writes, in order, the type name, the open command, the verb caption, the
    // icon and the OpenWithProgids entry. Stops at the first failure; what was
    // written stays.
    OpResult write(const std::filesystem::path& executable) override;
    // The open command, or nothing when none can be read (no key, no value,
    // fewer than one UTF-16 unit).
    std::optional<StoredCommand> read() override;
    // Removes the programmatic identifier's key and this program's entry under
    // the extension, and the extension's keys only when nothing else is left in
    // them: another program's values and keys there stay. Tries every piece; the
    // first failure is returned.
    OpResult remove() override;
    // Tells the shell that file-type associations changed.
    void notify_changed() override;

private:
    std::wstring key(std::wstring_view below) const;

    std::wstring classes_;
};

}  // namespace qv::win32
