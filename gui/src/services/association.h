#pragma once
// The per-user registration of this program as one that opens baseline files,
// and the Settings dialog's handlers for it.
#include <QString>

#include <expected>
#include <iostream>
#include <string>

#include "platform/association_store.h"
#include "ui/app_window.h"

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

void refresh_association_status(AppWindow& window, const AssociationContext& context);

void on_open_settings(AppWindow& window, const AssociationContext& context);

void on_close_settings(AppWindow& window);

void on_register_association(AppWindow& window, const AssociationContext& context);

std::expected<void, std::string> remove_association(const AssociationContext& context);

void on_remove_association(AppWindow& window, const AssociationContext& context);

}  // namespace qv
