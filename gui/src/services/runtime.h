#pragma once
// This process's platform services and the service contexts built on them, for
// handlers whose signatures carry no context. UI thread only (the HTTP fetch
// inside is shared with the update-check threads, which is safe).
#include <memory>

#include "association.h"
#include "platform/services.h"
#include "update_check.h"

namespace qv {

// The platform's backends, made on first use (after the QGuiApplication exists).
PlatformServices& platform_services();
// Replaces them, e.g. with recording fakes.
void set_platform_services(PlatformServices services);

// The association store and this program's absolute path.
AssociationContext association_context();
// The update endpoint from the build setting and the environment, sharing `latest` and `generation`.
UpdateContext update_context(std::shared_ptr<LatestUpdate> latest, std::shared_ptr<UpdateGeneration> generation);

}  // namespace qv
