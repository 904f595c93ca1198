/*
 * Test fakes of the platform interfaces. Each call is recorded, failing ones included, then
 * returns the configured failure or succeeds. The HTTP fake guards its request log with a mutex,
 * so several threads may call it. The drop preparer answers Retry until a configured number of
 * attempts has passed.
 */
#include "platform/fakes/fakes.h"

#include "platform/utf8_path.h"

namespace qv::fake {

OpResult Opener::open_url(const std::string& url) {
    calls.push_back({Call::Url, url});
    if (fail_with) return std::unexpected(*fail_with);
    return {};
}

OpResult Opener::open_path(const std::filesystem::path& path) {
    // The path is recorded in UTF-8, so tests compare it as a string.
    calls.push_back({Call::Path, utf8_from_path(path)});
    if (fail_with) return std::unexpected(*fail_with);
    return {};
}

OpResult FileManager::reveal_file(const std::filesystem::path& file) {
    revealed.push_back(file);
    if (fail_with) return std::unexpected(*fail_with);
    return {};
}

// The stored command is the quoted program followed by %f. A failed write leaves any earlier
// stored command as it was.
OpResult AssociationStore::write(const std::filesystem::path& executable) {
    ++writes;
    if (fail_write) return std::unexpected(*fail_write);
    const std::string program = utf8_from_path(executable);
    stored = StoredCommand{"\"" + program + "\" %f", program};
    return {};
}

OpResult AssociationStore::remove() {
    ++removes;
    if (fail_remove) return std::unexpected(*fail_remove);
    stored.reset();
    return {};
}

OpResult Clipboard::set_text(const std::string& text) {
    texts.push_back(text);
    if (fail_with) return std::unexpected(*fail_with);
    return {};
}

std::expected<HttpResponse, std::string> HttpFetch::get(const HttpRequest& request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    return respond_(request);
}

std::vector<HttpRequest> HttpFetch::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Each attempt records the window and keeps the latest handler. With retries set to 2, the first
// two attempts return Retry and the third returns Done. With retries unset it always retries.
DropPreparer::Result DropPreparer::prepare(std::uintptr_t native_window, DropHandler handler) {
    windows.push_back(native_window);
    on_drop = std::move(handler);
    const bool done = retries && static_cast<int>(windows.size()) > *retries;
    return done ? Result::Done : Result::Retry;
}

}  // namespace qv::fake
