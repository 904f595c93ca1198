// The Win32 backends bundled for one run of the program.
#include "platform/services.h"
#include "platform/win32/bell_win32.h"
#include "platform/win32/clipboard_win32.h"
#include "platform/win32/drop_preparer_win32.h"
#include "platform/win32/http_fetch_winhttp.h"
#include "platform/win32/registry_association.h"
#include "platform/win32/shell_win32.h"

namespace qv {

// The icon is the executable's own on Windows (DefaultIcon names it).
PlatformServices make_platform_services(std::string) {
    PlatformServices s;
    s.opener = std::make_shared<win32::ShellOpener>();
    s.file_manager = std::make_shared<win32::ExplorerFileManager>();
    s.associations = std::make_shared<win32::RegistryAssociationStore>();
    s.clipboard = std::make_shared<win32::SystemClipboard>();
    s.http = std::make_shared<win32::WinHttpFetch>();
    s.bell = std::make_shared<win32::WarningBeep>();
    s.drop = std::make_shared<win32::ShellDropPreparer>();
    return s;
}

}  // namespace qv
