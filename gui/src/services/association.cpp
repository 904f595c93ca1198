/*
 * Manages the per-user registration of this program for baseline files through the context's
 * store, and drives the Settings dialog from it. query_association tells this copy from another by
 * matching the stored program against the running executable. The register and remove handlers set
 * the status line, then query again so the dialog shows what the store now holds.
 */
#include "association.h"

#include "src/app_state.h"

namespace qv {

std::expected<void, std::string> register_association(const AssociationContext& context) {
    // Without its own path the program has nothing to register, so the store is not touched.
    if (context.executable.isEmpty()) {
        return std::unexpected(std::string("Could not determine the running executable path."));
    }
    if (auto done = context.store.write(path_from_text(context.executable)); !done) {
        return done;  // what was written stays; no notification for a partial registration
    }
    // The change notice goes out only after a complete write.
    context.store.notify_changed();
    return {};
}

std::expected<void, std::string> remove_association(const AssociationContext& context) {
    // Sends the change notice whether or not removal succeeded, then hands back the store's
    // result.
    auto done = context.store.remove();
    context.store.notify_changed();
    return done;
}

AssociationState query_association(const AssociationContext& context) {
    // Each return before the match check gives NotRegistered: there is no executable path, nothing
    // is stored, or the command is blank.
    if (context.executable.isEmpty()) return {};
    const auto stored = context.store.read();
    if (!stored) return {};
    const QString command = QString::fromStdString(stored->command);
    if (command.trimmed().isEmpty()) return {};
    // When no program could be picked out of the command, it counts as registered elsewhere, and
    // the whole command stands in as the program shown.
    if (!stored->program) {
        return {AssociationState::RegisteredElsewhere, command, command};
    }
    // Only a program that is_same_program matches with the running executable counts as registered
    // here; the command and program are then left empty.
    if (is_same_program(*stored->program, context.executable.toStdString())) {
        return {AssociationState::RegisteredHere, {}, {}};
    }
    return {AssociationState::RegisteredElsewhere, command, QString::fromStdString(*stored->program)};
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
    // Reached only for a kind value outside the three enumerators, which gives empty text.
    return {};
}

void refresh_association_at_launch(bool auto_update_association, const AssociationContext& context,
                                   std::ostream& diagnostics) {
    if (!auto_update_association) return;
    // When the store already points here, nothing is written and no change notice is sent.
    if (query_association(context).kind == AssociationState::RegisteredHere) return;
    if (auto done = register_association(context); !done) {
        diagnostics << "Quorvantis association refresh: " << done.error() << '\n';
    }
}

void refresh_association_status(AppWindow& window, const AssociationContext& context) {
    const AssociationState state = query_association(context);
    window.set_association_state(static_cast<int>(state.kind));
    window.set_association_text(association_status_text(state));
}

void on_open_settings(AppWindow& window, const AssociationContext& context) {
    refresh_association_status(window, context);
    window.set_settings_open(true);
}

void on_close_settings(AppWindow& window) {
    window.set_settings_open(false);
}

void on_register_association(AppWindow& window, const AssociationContext& context) {
    if (auto done = register_association(context); done) {
        window.set_status_kind(StatusKind::Success);
        window.set_status_text(QStringLiteral(
            "Registered .qvantis with this copy of Quorvantis. Choose it as the default app in Windows Settings if "
            "you want double-click to launch it."));
    } else {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Could not register .qvantis: %1").arg(QString::fromStdString(done.error())));
    }
    // The status is queried again after either outcome, so a failed register still leaves the
    // dialog showing the store's actual state.
    refresh_association_status(window, context);
}

void on_remove_association(AppWindow& window, const AssociationContext& context) {
    if (auto done = remove_association(context); done) {
        window.set_status_kind(StatusKind::Success);
        window.set_status_text(QStringLiteral("Removed Quorvantis's .qvantis registration."));
    } else {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(
            QStringLiteral("Could not remove the .qvantis association: %1").arg(QString::fromStdString(done.error())));
    }
    refresh_association_status(window, context);
}

}  // namespace qv
