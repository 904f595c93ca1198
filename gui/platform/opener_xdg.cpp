#include "platform/opener.h"

#include <QFileInfo>

#include "platform/process.h"

namespace qv {
namespace {

OpResult run_xdg_open(const QString& target) {
    const QString program = find_program(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        return std::unexpected(std::string("xdg-open was not found on PATH"));
    }
    return start_detached_process(program, {target});
}

}  // namespace

OpResult XdgOpener::open_url(const QString& url) { return run_xdg_open(url); }

OpResult XdgOpener::open_path(const QString& path) {
    // An absolute path can be neither mistaken for an option ("-x") nor for an address ("a:b").
    return run_xdg_open(QFileInfo(path).absoluteFilePath());
}

}  // namespace qv
