#pragma once
// Recording stand-ins for the platform services, for tests of the code that uses them.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/association_store.h"
#include "platform/bell.h"
#include "platform/clipboard.h"
#include "platform/drop_preparer.h"
#include "platform/file_manager.h"
#include "platform/http_fetch.h"
#include "platform/opener.h"

namespace qv::fake {

class Opener final : public qv::Opener {
public:
    struct Call {
        enum Kind { Url, Path } kind;
        std::string target;  // the address, or the path as UTF-8
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    std::optional<std::string> fail_with;  // every call fails with this text when set

    OpResult open_url(const std::string& url) override;
    OpResult open_path(const std::filesystem::path& path) override;
};

class FileManager final : public qv::FileManager {
public:
    std::vector<std::filesystem::path> revealed;
    std::optional<std::string> fail_with;

    OpResult reveal_file(const std::filesystem::path& file) override;
};

// Keeps the registration in memory; each failure text makes that step fail.
class AssociationStore final : public qv::AssociationStore {
public:
    std::optional<StoredCommand> stored;
    std::optional<std::string> fail_write;
    std::optional<std::string> fail_remove;
    int writes = 0;
    int removes = 0;
    int notifications = 0;

    OpResult write(const std::filesystem::path& executable) override;
    std::optional<StoredCommand> read() override { return stored; }
    OpResult remove() override;
    void notify_changed() override { ++notifications; }
};

// Answers each request with `respond` (called on the requesting thread) and records it.
class HttpFetch final : public qv::HttpFetch {
public:
    using Responder = std::function<std::expected<HttpResponse, std::string>(const HttpRequest&)>;
    explicit HttpFetch(Responder respond) : respond_(std::move(respond)) {}

    std::expected<HttpResponse, std::string> get(const HttpRequest& request) override;
    std::vector<HttpRequest> requests() const;

private:
    Responder respond_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

// Records each text; fails with `fail_with` when set.
class Clipboard final : public qv::Clipboard {
public:
    std::vector<std::string> texts;
    std::optional<std::string> fail_with;

    OpResult set_text(const std::string& text) override;
};

class Bell final : public qv::Bell {
public:
    int rings = 0;
    void ring() override { ++rings; }
};

// Says Retry `retries` times, then Done (never when unset); records each window
// handle it is given and keeps the last drop handler, so a test can drop.
class DropPreparer final : public qv::DropPreparer {
public:
    std::optional<int> retries;
    std::vector<std::uintptr_t> windows;
    DropHandler on_drop;

    Result prepare(std::uintptr_t native_window, DropHandler handler) override;
};

}  // namespace qv::fake
