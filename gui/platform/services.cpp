/*
 * Builds one instance of each service, and the file manager is given the same opener as its
 * fallback.
 */
#include "platform/services.h"

namespace qv {

PlatformServices make_platform_services() {
    PlatformServices s;
    s.opener = std::make_shared<XdgOpener>();
    s.file_manager = std::make_shared<FreedesktopFileManager>(s.opener);
    s.associations = std::make_shared<XdgAssociationStore>();
    s.clipboard = std::make_shared<QtClipboard>();
    s.http = std::make_shared<CurlHttpFetch>();
    s.bell = std::make_shared<SilentBell>();
    return s;
}

}  // namespace qv
