// The services' handlers as the controller installs them on the real window.
#include "ui/app_window.h"

#include <QPointer>

#include "association.h"
#include "explorer.h"
#include "settings.h"
#include "update_check.h"

namespace qv {

// Explicit instantiations with AppWindow, so that these handler templates have code for the real
// window in this translation unit.
template void on_auto_association_toggled<AppWindow>(AppWindow&, bool);

template void refresh_association_status<AppWindow>(AppWindow&, const AssociationContext&);
template void on_open_settings<AppWindow>(AppWindow&, const AssociationContext&);
template void on_close_settings<AppWindow>(AppWindow&);
template void on_register_association<AppWindow>(AppWindow&, const AssociationContext&);
template void on_remove_association<AppWindow>(AppWindow&, const AssociationContext&);

namespace {
// The shape of the controller's weak window handle.
struct WeakAppWindow {
    // QPointer clears itself when the AppWindow is destroyed, so upgrade() then returns null
    // instead of a dangling pointer.
    QPointer<AppWindow> window;
    AppWindow* upgrade() const { return window.data(); }
};
}  // namespace
// The update check's thread reaches the window only through upgrade(); this instantiation uses the
// QPointer-based handle above, which is local to this file.
template void start_update_check<WeakAppWindow>(const WeakAppWindow&, const UpdateContext&, std::uint64_t, bool);
template void on_update_later<AppWindow>(AppWindow&);
template void on_open_download_page<AppWindow>(AppWindow&, LatestUpdate&, Opener&);

template void on_reveal_finding<AppWindow>(AppWindow&, Opener&, FileManager&, const QString&);
template void on_open_folder<AppWindow>(AppWindow&, Opener&, std::ostream&);
template void on_open_ignore_file<AppWindow>(AppWindow&, Opener&);

}  // namespace qv
