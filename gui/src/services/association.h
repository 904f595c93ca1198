#pragma once
// The per-user registration of this program as one that opens baseline files,
// and the Settings dialog's handlers for it.
#include <QString>

#include <expected>
#include <iostream>
#include <string>

#include "platform/association_store.h"
#include "ui/window_states.h"

namespace qv {

struct AssociationState {
    enum Kind { NotRegistered = 0, RegisteredHere = 1, RegisteredElsewhere = 2 };
    Kind kind = NotRegistered;
    QString command;   // RegisteredElsewhere: the whole command as stored
    QString program;   // RegisteredElsewhere: its program, or the command when it has none
};

// What the handlers need: where the registration is kept and the running
// program's absolute path (empty when it cannot be found).
struct AssociationContext {
    AssociationStore& store;
    QString executable;
};

std::expected<void, std::string> register_association(const AssociationContext& context);
AssociationState query_association(const AssociationContext& context);
QString association_status_text(const AssociationState& state);

// At launch: when the setting asks for it and the registration does not start
// this program, registers it; a failure is one line on `diagnostics`.
void refresh_association_at_launch(bool auto_update_association, const AssociationContext& context,
                                   std::ostream& diagnostics = std::cerr);

template <class Window>
void refresh_association_status(Window& window, const AssociationContext& context) {
    const AssociationState state = query_association(context);
    window.set_association_state(static_cast<int>(state.kind));
    window.set_association_text(association_status_text(state));
}

template <class Window>
void on_open_settings(Window& window, const AssociationContext& context) {
    refresh_association_status(window, context);
    window.set_settings_open(true);
}

template <class Window>
void on_close_settings(Window& window) {
    window.set_settings_open(false);
}

template <class Window>
void on_register_association(Window& window, const AssociationContext& context) {
    if (auto done = register_association(context); done) {
        window.set_status_kind(StatusKind::Success);
        window.set_status_text(QStringLiteral(
            "Registered .qvantis with this copy of Quorvantis. Choose it as the default app in Windows Settings if "
            "you want double-click to launch it."));
    } else {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Could not register .qvantis: %1").arg(QString::fromStdString(done.error())));
    }
    refresh_association_status(window, context);
}

std::expected<void, std::string> remove_association(const AssociationContext& context);

template <class Window>
void on_remove_association(Window& window, const AssociationContext& context) {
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
