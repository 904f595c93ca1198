/*
 * Holds one process-wide set of platform services and builds the association and update contexts
 * from it. The set is created lazily with the window icon on the first request, unless it was
 * replaced before that.
 */
#include "runtime.h"

#include <QCoreApplication>

#include <optional>

#include "ui/app_window.h"

namespace qv {
namespace {

std::optional<PlatformServices>& slot() {
    // A function-local static, so nothing is built at static initialisation.
    static std::optional<PlatformServices> services;
    return services;
}

}  // namespace

PlatformServices& platform_services() {
    if (!slot()) {
        const QByteArray icon = window_icon_png();
        slot() = make_platform_services(icon.toStdString());
    }
    return *slot();
}

void set_platform_services(PlatformServices services) { slot() = std::move(services); }

AssociationContext association_context() {
    return {*platform_services().associations, QCoreApplication::applicationFilePath()};
}

UpdateContext update_context(std::shared_ptr<LatestUpdate> latest, std::shared_ptr<UpdateGeneration> generation) {
    return {std::move(latest), std::move(generation), platform_services().http, update_endpoint_from_environment()};
}

}  // namespace qv
