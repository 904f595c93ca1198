/*
 * Test fakes for the platform services: each call is recorded before anything else, then fails
 * with the configured error when one is set and succeeds otherwise.
 */
#include "platform/fakes.h"

namespace qv::fake {

OpResult Opener::open_url(const QString& url) {
    calls.push_back({Call::Url, url});
    if (fail_with) return std::unexpected(*fail_with);
    return {};
}

OpResult Opener::open_path(const QString& path) {
    calls.push_back({Call::Path, path});
    if (fail_with) return std::unexpected(*fail_with);
    return {};
}

OpResult FileManager::reveal_file(const QString& file) {
    revealed.push_back(file);
    if (fail_with) return std::unexpected(*fail_with);
    return {};
}

// A failing write still counts but leaves stored untouched.
OpResult AssociationStore::write(const QString& executable) {
    ++writes;
    if (fail_write) return std::unexpected(*fail_write);
    stored = StoredCommand{"\"" + executable + "\" %f", executable};
    return {};
}

OpResult AssociationStore::remove() {
    ++removes;
    if (fail_remove) return std::unexpected(*fail_remove);
    stored.reset();
    return {};
}

// The request is logged under the mutex, which is released before respond_ runs, so the responder
// runs without mutex_ held.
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

}  // namespace qv::fake
