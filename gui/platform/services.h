#pragma once
// The operating-system services of one run of the program, each behind its interface.
#include <memory>
#include <string>

#include "platform/association_store.h"
#include "platform/bell.h"
#include "platform/clipboard.h"
#include "platform/drop_preparer.h"
#include "platform/file_manager.h"
#include "platform/http_fetch.h"
#include "platform/opener.h"

namespace qv {

struct PlatformServices {
    std::shared_ptr<Opener> opener;
    std::shared_ptr<FileManager> file_manager;
    std::shared_ptr<AssociationStore> associations;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<HttpFetch> http;  // shared with update-check threads
    std::shared_ptr<Bell> bell;
    std::shared_ptr<DropPreparer> drop;  // asked from the start-up timer until done
};

// The backends of this platform. Call on the UI thread after the QGuiApplication exists.
// `icon_png` is the program's icon (PNG bytes) that the association installs.
PlatformServices make_platform_services(std::string icon_png = {});

}  // namespace qv
