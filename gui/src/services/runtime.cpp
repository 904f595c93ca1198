#include "runtime.h"

#include <QCoreApplication>

#include <optional>

namespace qv {
namespace {

std::optional<PlatformServices>& slot() {
    static std::optional<PlatformServices> services;
    return services;
}

}  // namespace

PlatformServices& platform_services() {
    if (!slot()) slot() = make_platform_services();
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
