#include "platform/linux/opener_xdg.h"

#include "core/error.h"
#include "platform/process.h"

namespace qv {
namespace {

OpResult run_xdg_open(const std::string& target) {
    const auto program = find_program("xdg-open");
    if (!program) {
        return std::unexpected(std::string("xdg-open was not found on PATH"));
    }
    return start_detached_process(*program, {target});
}

}  // namespace

OpResult XdgOpener::open_url(const std::string& url) { return run_xdg_open(url); }

OpResult XdgOpener::open_path(const std::filesystem::path& path) {
    // An absolute path can be neither mistaken for an option ("-x") nor for an address ("a:b").
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return std::unexpected("could not make " + path.string() + " absolute: " + os_error(ec.value()).text());
    return run_xdg_open(absolute.lexically_normal().string());
}

}  // namespace qv
