#include "association.h"

namespace qv {

std::expected<void, std::string> register_association(const AssociationContext& context) {
    if (context.executable.isEmpty()) {
        return std::unexpected(std::string("Could not determine the running executable path."));
    }
    if (auto done = context.store.write(context.executable); !done) {
        return done;  // what was written stays; no notification for a partial registration
    }
    context.store.notify_changed();
    return {};
}

std::expected<void, std::string> remove_association(const AssociationContext& context) {
    auto done = context.store.remove();
    context.store.notify_changed();
    return done;
}

AssociationState query_association(const AssociationContext& context) {
    if (context.executable.isEmpty()) return {};
    const auto stored = context.store.read();
    if (!stored || stored->command.trimmed().isEmpty()) return {};
    if (!stored->program) {
        return {AssociationState::RegisteredElsewhere, stored->command, stored->command};
    }
    // Paths on this platform are case-sensitive: only an identical path is this program.
    if (*stored->program == context.executable) {
        return {AssociationState::RegisteredHere, {}, {}};
    }
    return {AssociationState::RegisteredElsewhere, stored->command, *stored->program};
}

QString association_status_text(const AssociationState& state) {
    switch (state.kind) {
        case AssociationState::NotRegistered:
            return QStringLiteral("Not registered. Double-clicking a .qvantis file will not open Quorvantis.");
        case AssociationState::RegisteredHere:
            return QStringLiteral("Registered to this copy of Quorvantis.");
        case AssociationState::RegisteredElsewhere:
            return QStringLiteral("Registered to a different location: %1. Double-click will open that copy.")
                .arg(state.program);
    }
    return {};
}

void refresh_association_at_launch(bool auto_update_association, const AssociationContext& context,
                                   std::ostream& diagnostics) {
    if (!auto_update_association) return;
    if (query_association(context).kind == AssociationState::RegisteredHere) return;
    if (auto done = register_association(context); !done) {
        diagnostics << "Quorvantis association refresh: " << done.error() << '\n';
    }
}

}  // namespace qv
