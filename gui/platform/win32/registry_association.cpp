/*
 * Writes, reads and removes this program's per-user file-type registration under
 * HKEY_CURRENT_USER, and compares program paths for sameness. write turns the executable into an
 * open command and sets each value through write_hkcu_string. read returns the stored command
 * together with the program that command_first_token finds in it. remove deletes piece by piece,
 * keeps the first failure and tries the rest anyway. Registry handles are held by Key, which
 * closes them when it goes out of scope, so every early return releases its handle.
 */
#include "registry_association.h"

// windows.h first: the other Win32 headers build on it.
#include <windows.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "core/native_text.h"
#include "core/text.h"

namespace qv::win32 {

namespace {

// Builds "could not {what} {name} (error {code})", with the wide name turned to UTF-8 lossily so
// that a name that does not convert still gives a message.
std::string error_text(std::string_view what, std::wstring_view name, LSTATUS code) {
    return "could not " + std::string(what) + " " + os::to_utf8_lossy(std::wstring(name)) + " (error " +
           std::to_string(code) + ")";
}

// Owns one HKEY filled in through out() by an open or create call. It is closed once, in the
// destructor, and copying is deleted so the same handle is never closed twice.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// True when the key holds no value (a default value included) and no subkey.
bool is_empty_key(const std::wstring& path) {
    Key key;
    // A key that cannot be opened, a missing one included, counts as not empty, so remove_if_empty
    // leaves it alone and reports success.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0;
    DWORD values = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return subkeys == 0 && values == 0;
}

// Deletes `path` when nothing is left in it; a missing key is no failure.
OpResult remove_if_empty(const std::wstring& path) {
    if (!is_empty_key(path)) return {};
    const LSTATUS status = RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return std::unexpected(error_text("remove registry key", path, status));
    return {};
}

// Reads the UTF-8 character at byte i and returns its byte count in `length`, so the caller can
// step over characters of more than one byte.
bool is_white_space_at(std::string_view text, std::size_t i, std::size_t& length) {
    const auto step = utf8_step(text, i);
    length = step.length;
    return step.valid && is_white_space(step.code_point);
}

}  // namespace

OpResult write_hkcu_string(std::wstring_view key_path, std::wstring_view value_name, std::string_view text) {
    Key key;
    const std::wstring path(key_path);
    // RegCreateKeyW opens the key when it exists and otherwise creates it, together with any
    // missing parent keys.
    if (const LSTATUS status = RegCreateKeyW(HKEY_CURRENT_USER, path.c_str(), key.out()); status != ERROR_SUCCESS)
        return std::unexpected(error_text("open registry key", key_path, status));
    const std::wstring data = os::from_utf8(text);
    const std::wstring name(value_name);
    // The REG_SZ size is in bytes and includes the terminating NUL. For example, "Open" is 4 units
    // plus 1, so 5 * 2 = 10 bytes.
    const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));  // the closing NUL counted
    const LSTATUS status = RegSetValueExW(key.get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(data.c_str()), bytes);
    if (status != ERROR_SUCCESS) return std::unexpected(error_text("write registry value", value_name, status));
    return {};
}

std::optional<std::string> command_first_token(std::string_view command) {
    const std::string_view text = trim_white_space(command);
    if (text.empty()) return std::nullopt;
    // For a quoted command, the token is the text up to the next quote, or to the end when find
    // returns npos. For example, "\"C:\a b\q.exe\" \"%1\"" gives C:\a b\q.exe.
    if (text.front() == '"') {
        const std::string_view rest = text.substr(1);
        return std::string(rest.substr(0, rest.find('"')));
    }
    std::size_t end = 0;
    // Steps by whole UTF-8 characters, so white space outside ASCII also ends the token, and no
    // multibyte character is split.
    while (end < text.size()) {
        std::size_t length = 0;
        if (is_white_space_at(text, end, length)) break;
        end += length;
    }
    return std::string(text.substr(0, end));
}

std::string normalize_path_for_compare(std::string_view path) {
    while (path.starts_with("\\\\?\\")) path.remove_prefix(4);
    std::wstring text = os::from_utf8(path);
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    if (!text.empty()) {
        // Uses two calls: the first returns the length of the lower-case form, and the second
        // fills it. The invariant locale keeps the result the same whatever the user's language.
        const int units = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(),
                                        static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr, 0);
        std::wstring lower(static_cast<std::size_t>(units), L'\0');
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(), static_cast<int>(text.size()), lower.data(),
                      units, nullptr, nullptr, 0);
        text = std::move(lower);
    }
    return os::to_utf8_lossy(text);
}

}  // namespace qv::win32

namespace qv {

// Two paths count as the same program when their normalized forms are equal. For example,
// "\\?\C:/Q/Q.EXE" and "c:\q\q.exe" both become c:\q\q.exe.
bool is_same_program(std::string_view program, std::string_view executable) {
    return win32::normalize_path_for_compare(program) == win32::normalize_path_for_compare(executable);
}

}  // namespace qv

namespace qv::win32 {

RegistryAssociationStore::RegistryAssociationStore(std::wstring classes_key) : classes_(std::move(classes_key)) {}

// Every key this store touches is built here under classes_, which is how tests can point the
// store at a scratch key.
std::wstring RegistryAssociationStore::key(std::wstring_view below) const {
    return classes_ + L"\\" + std::wstring(below);
}

OpResult RegistryAssociationStore::write(const std::filesystem::path& executable) {
    // The shell and other programs read the command: Windows' own separators,
    // also for a path that came in the "/" form (Qt gives the program's so).
    const std::string path = os::to_utf8_lossy(std::filesystem::path(executable).make_preferred().native());
    // Quotes at either end are stripped first, so the command never ends up double-quoted. For
    // example, C:\Q\q.exe gives the command "C:\Q\q.exe" "%1".
    std::string_view unquoted = path;
    while (!unquoted.empty() && unquoted.front() == '"') unquoted.remove_prefix(1);
    while (!unquoted.empty() && unquoted.back() == '"') unquoted.remove_suffix(1);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of operator+ here.
    std::string command = "\"";
    command.append(unquoted).append("\" \"%1\"");
    const std::wstring prog_id = key(PROG_ID);
    struct Value {
        std::wstring key;
        std::wstring name;
        std::string data;
    };
    // The OpenWithProgids value is named after PROG_ID and holds empty data. Only its name offers
    // the program for the extension.
    const Value values[] = {
        {prog_id, L"", std::string(BASELINE_TYPE_NAME)},
        {prog_id + L"\\shell\\open\\command", L"", command},
        {prog_id + L"\\shell\\open", L"", std::string(OPEN_VERB_CAPTION)},
        {prog_id + L"\\DefaultIcon", L"", path},
        {key(BASELINE_EXTENSION) + L"\\OpenWithProgids", std::wstring(PROG_ID), ""},
    };
    for (const Value& value : values)
        if (auto written = write_hkcu_string(value.key, value.name, value.data); !written) return written;
    return {};
}

std::optional<StoredCommand> RegistryAssociationStore::read() {
    Key key_handle;
    const std::wstring path = key(PROG_ID) + L"\\shell\\open\\command";
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key_handle.out()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD bytes = 0;
    // The first query only asks for the size in bytes. Fewer than 2 bytes holds no UTF-16 unit.
    if (RegQueryValueExW(key_handle.get(), nullptr, nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes < 2)
        return std::nullopt;
    // Rounds an odd byte count up, so the buffer holds every byte. For example, 11 bytes gives 6
    // units.
    std::vector<wchar_t> buffer((bytes + 1) / 2, L'\0');
    // `got` is both the buffer size passed in and the count of bytes written that comes back.
    DWORD got = bytes;  // the value's type is not looked at
    if (RegQueryValueExW(key_handle.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &got) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::wstring_view units(buffer.data(), buffer.size());
    // Cuts the value at its first NUL. Without one, the whole buffer is taken.
    units = units.substr(0, units.find(L'\0'));
    StoredCommand stored{os::to_utf8_lossy(std::wstring(units)), std::nullopt};
    stored.program = command_first_token(stored.command);
    return stored;
}

OpResult RegistryAssociationStore::remove() {
    OpResult first;
    // Records a failure only while `first` still holds success, so later failures never replace
    // the earliest one.
    auto keep_first = [&first](OpResult done) {
        if (!done && first) first = std::move(done);
    };
    // This program's entry under the extension; the rest there may be another program's.
    const std::wstring extension = key(BASELINE_EXTENSION);
    const std::wstring progids = extension + L"\\OpenWithProgids";
    const std::wstring prog_id_name(PROG_ID);
    // Deletes only this program's value under OpenWithProgids. The key itself and any other values
    // in it stay.
    const LSTATUS value_status = RegDeleteKeyValueW(HKEY_CURRENT_USER, progids.c_str(), prog_id_name.c_str());
    if (value_status != ERROR_SUCCESS && value_status != ERROR_FILE_NOT_FOUND)
        keep_first(std::unexpected(error_text("remove registry key", extension, value_status)));
    // The OpenWithProgids subkey goes first, because the extension key can only be empty once that
    // subkey is gone.
    keep_first(remove_if_empty(progids));
    keep_first(remove_if_empty(extension));
    // The identifier's key is this program's own.
    const std::wstring prog_id = key(PROG_ID);
    // RegDeleteTreeW removes the identifier's key together with every subkey and value below it. A
    // key that is already gone is not a failure.
    const LSTATUS tree_status = RegDeleteTreeW(HKEY_CURRENT_USER, prog_id.c_str());
    if (tree_status != ERROR_SUCCESS && tree_status != ERROR_FILE_NOT_FOUND)
        keep_first(std::unexpected(error_text("remove registry key", prog_id, tree_status)));
    return first;
}

// Tells the shell that file associations changed, so it re-reads them and does not go on using
// stale ones.
void RegistryAssociationStore::notify_changed() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace qv::win32
