/*
 * Tests the update check from the raw answer to the window: version ordering and manifest parsing
 * through evaluate_update_response, the endpoint built from the environment, how
 * apply_update_check_result changes the window, and checks that run on worker threads. Pure cases
 * feed an HttpResponse straight in and compare describe()'s one-line text, either whole or as a
 * prefix. Threaded cases spin the Qt event loop through wait_until so that work posted to the UI
 * thread actually runs. On non-Windows builds, libcurl and an in-process TLS server drive the full
 * request path, with the environment variables pointing the endpoint at that server.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <set>
#include <sstream>

#include "window_changes.h"
#include "platform/build_config.h"
#include "platform/fakes/fakes.h"
#include "semver.h"
#include "support.h"
#include "update_check.h"
#ifndef _WIN32
#include "platform/linux/http_fetch_curl.h"
#include "tls_server.h"
#endif

namespace qv {
namespace {

using test::WindowHarness;
using ::testing::ContainsRegex;
using ::testing::StartsWith;

// Runs the event loop until `done` holds; the limit only keeps a broken test from hanging.
bool wait_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
        // Each pass handles pending events for at most 20 ms, and that is where work posted with
        // post_to_ui, such as apply_update_check_result, gets to run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The condition is checked once more after the loop, so a condition met in the last slice of
    // events still counts as success.
    return done();
}

std::string describe(const UpdateCheckOutcome& outcome) {
    if (std::holds_alternative<UpToDate>(outcome)) return "up to date";
    if (auto* f = std::get_if<CheckFailed>(&outcome)) return "failed: " + f->error;
    const UpdateManifest& m = std::get<UpdateAvailable>(outcome).manifest;
    return "available: " + m.version + " " + m.download_url + " [" + m.release_notes + "]";
}

// Runs the whole evaluation on an in-memory answer, so no request is made.
UpdateCheckOutcome answer(long status, std::string body) { return evaluate_update_response(HttpResponse{status, std::move(body)}); }

// Builds the object form with the three fields in declaration order; the notes are always "Notes".
std::string manifest_json(const std::string& version, const std::string& url = "https://example.org/get") {
    return R"({"version": ")" + version + R"(", "download_url": ")" + url + R"(", "release_notes": "Notes"})";
}

// ---- versions ----------------------------------------------------------------

struct VersionCase {
    const char* name;
    std::string version;
    std::string url;
    std::string outcome;  // describe() of the expected outcome, or its start
};

class AnnouncedVersion : public ::testing::TestWithParam<VersionCase> {};

// The running build is 0.2.0 in these cases: "same" is up to date, and so is "0.2.0-rc.1", because
// a pre-release ranks below its release. "0.2.0+build.5" counts as newer because build metadata
// orders after the bare version. The version is compared before the URL scheme is checked, so
// plain_http_older is up to date, while the same URL on 0.3.0 fails.
TEST_P(AnnouncedVersion, IsComparedWithTheRunningOne) {
    const VersionCase& c = GetParam();
    EXPECT_THAT(describe(answer(200, manifest_json(c.version, c.url))), StartsWith(c.outcome));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnouncedVersion,
    ::testing::Values(
        VersionCase{"same", "0.2.0", "https://x/", "up to date"},
        VersionCase{"pre_release_of_same", "0.2.0-rc.1", "https://x/", "up to date"},
        VersionCase{"older", "0.1.9", "https://x/", "up to date"},
        VersionCase{"patch_newer", "0.2.1", "https://x/", "available: 0.2.1 https://x/ [Notes]"},
        VersionCase{"pre_release_of_newer", "0.3.0-beta.1", "https://x/", "available: 0.3.0-beta.1"},
        VersionCase{"build_metadata", "0.2.0+build.5", "https://x/", "available: 0.2.0+build.5"},
        VersionCase{"leading_v", "v0.3.0", "https://x/", "failed: invalid version in update manifest: "},
        VersionCase{"two_numbers", "0.3", "https://x/", "failed: invalid version in update manifest: "},
        VersionCase{"plain_http_newer", "0.3.0", "http://x/", "failed: update download URL must use HTTPS"},
        VersionCase{"upper_case_scheme_newer", "0.3.0", "HTTPS://x/", "failed: update download URL must use HTTPS"},
        VersionCase{"plain_http_older", "0.1.0", "http://x/", "up to date"}),
    [](const auto& row) { return std::string(row.param.name); });

// Rejected inputs include leading zeros in numeric parts, an empty pre-release or build, empty or
// underscored identifiers, surrounding spaces and a major number too large for 64 bits. "1.2.3-0"
// passes because a lone zero has no leading zero, and "1.2.3+001" passes because build identifiers
// may start with zeros.
TEST(SemVer, RejectsWhatIsNotStrictlyAVersion) {
    for (const char* bad : {"", "v1.2.3", "1.2", "1", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+",
                            "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "1.2.-3", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(parse_semver(bad)) << '"' << bad << '"';
    }
    for (const char* good : {"0.0.0", "1.2.3-0", "1.2.3-alpha.1", "1.2.3-x-y.7z", "1.2.3+001", "1.2.3-rc.1+build.5"}) {
        EXPECT_TRUE(parse_semver(good)) << good;
    }
}

TEST(SemVer, OrdersByPrecedenceThenBuild) {
    // Each is lower than every one after it.
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.0+1",    "1.0.0+2",
                               "1.0.0+10",     "1.0.0+a",       "1.0.1",            "1.1.0",      "2.0.0"};
    // Every pair is compared, including each entry with itself, so equality, both directions and
    // transitivity along the list are all checked against i <=> j.
    const std::size_t n = std::size(ascending);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            // Build metadata breaks ties after precedence here: "1.0.0+2" sorts below "1.0.0+10"
            // numerically, and numeric identifiers sort below alphanumeric ones such as "a", just
            // as "beta.2" sorts below "beta.11".
            EXPECT_EQ(compare_semver(*parse_semver(ascending[i]), *parse_semver(ascending[j])), i <=> j)
                << ascending[i] << " vs " << ascending[j];
        }
    }
}

// ---- the manifest and the answer -------------------------------------------------

struct ManifestCase {
    const char* name;
    std::string body;
    std::string outcome;  // start of describe()
};

class ManifestShape : public ::testing::TestWithParam<ManifestCase> {};

// The body goes through the full evaluation, so a valid manifest must also announce a version
// newer than 0.2.0 to show as available.
TEST_P(ManifestShape, MapsOntoTheRecord) {
    EXPECT_THAT(describe(answer(200, GetParam().body)), StartsWith(GetParam().outcome));
}

// Unknown fields such as "x" are ignored, release_notes may be left out but not set to null, and
// the array form takes two or three positional values. A leading byte order mark is refused at
// column 1. The 89-byte manifest_json body puts its NUL at column 90, which shows that a NUL does
// not end the text. 1e400 overflows yet is skipped inside an unknown field, and it does not mask a
// missing version.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestShape,
    ::testing::Values(
        ManifestCase{"object", R"({"release_notes": "N", "download_url": "https://d/", "version": "0.3.0", "x": [{}]})", "available: 0.3.0 https://d/ [N]"},
        ManifestCase{"object_without_notes", R"({"version": "0.3.0", "download_url": "https://d/"})", "available: 0.3.0 https://d/ []"},
        ManifestCase{"array_of_three", R"(["0.3.0", "https://d/", "N"])", "available: 0.3.0 https://d/ [N]"},
        ManifestCase{"array_of_two", R"(["0.3.0", "https://d/"])", "available: 0.3.0 https://d/ []"},
        ManifestCase{"null_notes", R"({"version": "0.3.0", "download_url": "https://d/", "release_notes": null})", "failed: invalid update manifest: invalid type: null, expected a string"},
        ManifestCase{"field_twice", R"({"version": "0.3.0", "version": "0.4.0", "download_url": "https://d/"})", "failed: invalid update manifest: duplicate field `version`"},
        ManifestCase{"no_url", R"({"version": "0.3.0"})", "failed: invalid update manifest: missing field `download_url`"},
        ManifestCase{"neither_required_field", R"({"release_notes": ""})", "failed: invalid update manifest: missing field `version`"},
        ManifestCase{"array_of_one", R"(["0.3.0"])", "failed: invalid update manifest: invalid length 1, expected struct UpdateManifest with 3 elements"},
        ManifestCase{"array_of_four", R"(["0.3.0", "https://d/", "", ""])", "failed: invalid update manifest: invalid length 4, expected struct UpdateManifest with 3 elements"},
        ManifestCase{"number_at_top", "5", "failed: invalid update manifest: invalid type: integer `5`, expected struct UpdateManifest"},
        ManifestCase{"byte_order_mark", "\xEF\xBB\xBF" R"({"version": "0.3.0", "download_url": "https://d/"})", "failed: invalid update manifest: parse error at line 1, column 1"},
        ManifestCase{"invalid_json", R"({"version": "0.3.0",)", "failed: invalid update manifest: parse error at line 1"},
        ManifestCase{"text_after_value", R"({"version": "0.3.0", "download_url": "https://d/"} [])", "failed: invalid update manifest: parse error at line 1"},
        ManifestCase{"not_utf8", "{\"version\": \"0.3.0\xFF\"}", "failed: update manifest was not UTF-8: "},
        ManifestCase{"nul_then_garbage", manifest_json("0.3.0") + std::string("\0garbage", 8), "failed: invalid update manifest: parse error at line 1, column 90"},
        ManifestCase{"nul_in_notes", std::string(R"({"version": "0.3.0", "download_url": "https://d/", "release_notes": "a)") + '\0' + "\"}", "failed: invalid update manifest: parse error at line 1, column 71"},
        ManifestCase{"huge_number_skipped", R"({"x": 1e400, "version": "0.3.0", "download_url": "https://d/"})", "available: 0.3.0 https://d/ []"},
        ManifestCase{"huge_number_first_hides_nothing", R"({"x": 1e400, "release_notes": ""})", "failed: invalid update manifest: missing field `version`"},
        ManifestCase{"huge_number_at_top", "1e400", "failed: invalid update manifest: invalid type: floating point `1e400`, expected struct UpdateManifest"},
        ManifestCase{"lone_surrogate_in_notes", R"(["0.3.0", "https://d/", "\ud800"])", "failed: invalid update manifest: parse error at line 1"},
        ManifestCase{"escapes_decoded", R"(["0.3.0", "https://d/", "\u00e9\ud83d\ude00\n\"\\\/"])", "available: 0.3.0 https://d/ [\xC3\xA9\xF0\x9F\x98\x80\n\"\\/]"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(UpdateAnswer, StatusAndRequestFailures) {
    // The status is checked before the body, so even a valid manifest fails on 404; a transport
    // error gets its own prefix in front of the fetcher's text.
    EXPECT_EQ(describe(answer(404, manifest_json("0.3.0"))), "failed: update endpoint returned HTTP 404");
    EXPECT_EQ(describe(evaluate_update_response(std::unexpected(std::string("Could not resolve host: x")))),
              "failed: update check request failed: Could not resolve host: x");
}

// ---- the update server's address --------------------------------------------------

TEST(UpdateEndpoint, BuildSettingEnvironmentAndTrustedRoots) {
    {
        // An empty value counts as unset, because environment() returns "" both for an unset
        // variable and for an empty one, so the build-time host is used.
        test::ScopedEnv host("QUORVANTIS_UPDATE_HOST", "");
        test::ScopedEnv ca("QUORVANTIS_UPDATE_CA_FILE", "");
        EXPECT_EQ(update_endpoint_from_environment()->url, "https://" + std::string(BUILD_UPDATE_HOST) + "/releases/update.json");
        EXPECT_EQ(update_endpoint_from_environment()->extra_ca_file, "");
        // Ten seconds is UpdateEndpoint's own default, since update_endpoint_from_environment
        // never sets the timeout.
        EXPECT_EQ(update_endpoint_from_environment()->timeout, std::chrono::seconds(10));
    }
    test::ScopedEnv host("QUORVANTIS_UPDATE_HOST", "127.0.0.1:8443");
    test::ScopedEnv ca("QUORVANTIS_UPDATE_CA_FILE", "/tmp/roots.pem");
    EXPECT_EQ(update_endpoint_from_environment()->url, "https://127.0.0.1:8443/releases/update.json");
    EXPECT_EQ(update_endpoint_from_environment()->extra_ca_file, "/tmp/roots.pem");

    for (const char* good : {"updates.example.org", "localhost:1", "a-b.c"}) EXPECT_TRUE(is_valid_update_host(good)) << good;
    // Traced through is_valid_update_host: "host:" has an empty port, "host:80:80" has the port
    // "80:80", "host:port" has letters in the port, and "[::1]:80" fails on '[', which is not a
    // host character.
    for (const char* bad : {"evil.example/x?", "user@host", "host:", "host:80:80", "host:port", ".host", "-host", "[::1]:80", "a b"}) {
        EXPECT_FALSE(is_valid_update_host(bad)) << bad;
    }
    test::ScopedEnv evil("QUORVANTIS_UPDATE_HOST", "evil.example/x?");
    // The fake has no answer function; the endpoint error is returned before any fetch, inside the
    // request-failed text.
    EXPECT_EQ(describe(run_update_check(*std::make_shared<fake::HttpFetch>(nullptr), update_endpoint_from_environment())),
              "failed: update check request failed: QUORVANTIS_UPDATE_HOST is not a host or host:port: evil.example/x?");
}

// ---- applying outcomes --------------------------------------------------------------

struct ApplyFixture : ::testing::Test {
    WindowHarness harness;
    AppWindow& window = harness.app();
    WeakWindow weak{window};
    LatestUpdate latest;
    // The current generation is 3, so a result applied with 3 counts and any other number is
    // stale.
    UpdateGeneration generation{3};
    std::ostringstream diagnostics;
    const UpdateManifest manifest{"0.3.0", "https://d/", "Notes"};

    void apply(std::uint64_t check, bool user, const UpdateCheckOutcome& outcome) {
        apply_update_check_result(weak, latest, generation, check, user, outcome, diagnostics);
    }
};

TEST_F(ApplyFixture, OnlyTheNewestCheckCounts) {
    const test::PropertyChanges changes(window);
    // Check 2 is older than generation 3, so the result is dropped before the window or latest is
    // touched.
    apply(2, true, UpdateAvailable{manifest});
    EXPECT_EQ(changes.total(), 0);
    EXPECT_FALSE(latest.manifest);
}

TEST_F(ApplyFixture, AvailableAnnouncesAndUpToDateClears) {
    window.set_update_dismissed(true);
    apply(3, true, UpdateAvailable{manifest});
    EXPECT_EQ(window.get_update_version(), "0.3.0");
    EXPECT_EQ(window.get_update_notes(), "Notes");
    EXPECT_FALSE(window.get_update_dismissed());
    EXPECT_EQ(latest.manifest, manifest);
    // As the window reports them, StatusKind::Info reads 4, Success reads 1, Warning reads 3 and
    // Error reads 2.
    EXPECT_EQ(window.get_status_kind(), 4);
    EXPECT_EQ(window.get_status_text(), "Quorvantis v0.3.0 is available.");

    // A silent failure writes only to diagnostics and leaves the announced manifest in place.
    apply(3, false, CheckFailed{"offline"});
    EXPECT_EQ(latest.manifest, manifest) << "a failed check keeps the announced update";
    EXPECT_EQ(diagnostics.str(), "Quorvantis update check: offline\n");

    apply(3, true, UpToDate{});
    EXPECT_EQ(window.get_update_version(), "");
    EXPECT_EQ(window.get_update_notes(), "");
    EXPECT_FALSE(latest.manifest);
    EXPECT_EQ(window.get_status_kind(), 1);
    EXPECT_EQ(window.get_status_text(), "You're up to date.");
}

TEST_F(ApplyFixture, FailuresGoToTheStatusLineOnlyWhenAskedFor) {
    // A failure the user asked for goes to the status line as a warning, and nothing is written to
    // diagnostics.
    apply(3, true, CheckFailed{"update endpoint returned HTTP 500"});
    EXPECT_EQ(window.get_status_kind(), 3);
    EXPECT_EQ(window.get_status_text(), "Could not check for updates: update endpoint returned HTTP 500");
    EXPECT_EQ(diagnostics.str(), "");

    // The version is set first so that clearing it on a silent up-to-date result can be observed.
    window.set_update_version("0.3.0");
    const test::PropertyChanges changes(window);
    apply(3, false, UpToDate{});
    EXPECT_EQ(changes.of("status_text"), 0) << "a silent check shows no status";
    EXPECT_EQ(window.get_update_version(), "") << "yet it is applied";
}

TEST_F(ApplyFixture, NothingHappensWithoutTheWindow) {
    WeakWindow gone;
    // A default WeakWindow upgrades to nothing, so even a current generation changes nothing.
    apply_update_check_result(gone, latest, generation, 3, true, UpdateAvailable{manifest}, diagnostics);
    EXPECT_FALSE(latest.manifest);
    WeakWindow other_thread;
    // Made on another thread; with the generation current and the window alive, only upgrade() is
    // left to refuse it, and the test expects it to.
    std::thread([&] { other_thread = WeakWindow(window); }).join();
    const test::PropertyChanges changes(window);
    apply_update_check_result(other_thread, latest, generation, 3, true, UpdateAvailable{manifest}, diagnostics);
    EXPECT_FALSE(latest.manifest);
    EXPECT_EQ(changes.total(), 0);
}

TEST_F(ApplyFixture, DownloadPageOpensOnlyHttpsAddresses) {
    fake::Opener opener;
    const test::PropertyChanges nothing(window);
    // With no announced manifest, the call returns before download_status is touched.
    on_open_download_page(window, latest, opener);
    EXPECT_EQ(nothing.total(), 0) << "no announced update: nothing at all";

    latest.manifest = manifest;
    const test::PropertyChanges changes(window);
    on_open_download_page(window, latest, opener);
    EXPECT_EQ(opener.calls, (std::vector<fake::Opener::Call>{{fake::Opener::Call::Url, "https://d/"}}));
    // One notification when the status is set and one when it is cleared.
    EXPECT_EQ(changes.of("download_status"), 2) << "shown while the page opens, then cleared";
    EXPECT_EQ(window.get_download_status(), "");
    EXPECT_TRUE(window.get_update_dismissed());
    EXPECT_EQ(window.get_status_kind(), 4);
    EXPECT_EQ(window.get_status_text(), "Opened the v0.3.0 download page in your browser.");

    // latest can be edited directly, so the scheme is checked again when opening; the opener is
    // not called, which keeps its call count at 1.
    latest.manifest->download_url = "http://d/";
    window.set_update_dismissed(false);
    on_open_download_page(window, latest, opener);
    EXPECT_EQ(opener.calls.size(), 1u);
    EXPECT_EQ(window.get_status_kind(), 2);
    EXPECT_EQ(window.get_status_text(), "Could not open update page: refusing to open a non-HTTPS update URL");
    EXPECT_FALSE(window.get_update_dismissed());

    latest.manifest->download_url = "https://d/";
    // The opener's error text is passed through after the fixed prefix.
    opener.fail_with = "xdg-open was not found on PATH";
    on_open_download_page(window, latest, opener);
    EXPECT_EQ(window.get_status_text(), "Could not open update page: xdg-open was not found on PATH");

    // "Later" only dismisses the banner; the manifest stays announced.
    on_update_later(window);
    EXPECT_TRUE(window.get_update_dismissed());
}

// ---- checks on their threads ------------------------------------------------------------

// Holds each request until the test lets it answer.
class GatedAnswers {
public:
    // Each call takes its arrival index under the lock and wakes wait_arrived, then blocks until
    // that index is released. Request 0 answers 0.3.0 and every later request answers 0.4.0.
    std::expected<HttpResponse, std::string> respond(const HttpRequest&) {
        std::unique_lock lock(mutex_);
        const int me = arrived_++;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_.count(me) > 0; });
        return HttpResponse{200, manifest_json(me == 0 ? "0.3.0" : "0.4.0")};
    }
    void release(int request) {
        std::lock_guard lock(mutex_);
        released_.insert(request);
        changed_.notify_all();
    }
    void wait_arrived(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Counts the requests that have reached respond; the value doubles as the next arrival index.
    int arrived_ = 0;
    // Arrival indexes the test has let answer, in any order.
    std::set<int> released_;
};

// The launch check is request 0 and the user's check is request 1, with a newer generation.
// Releasing 1 first applies 0.4.0; request 0's 0.3.0 then arrives under a stale generation and is
// dropped.
TEST(UpdateChecks, AnOlderCheckArrivingLastIsIgnored) {
    GatedAnswers gate;
    auto http = std::make_shared<fake::HttpFetch>([&](const HttpRequest& r) { return gate.respond(r); });
    int applied = 0;  // outcomes handled on the UI thread, applied or dropped
    UpdateContext context{std::make_shared<LatestUpdate>(), std::make_shared<UpdateGeneration>(0), http,
                          UpdateEndpoint{"https://h/releases/update.json", "", std::chrono::seconds(10)},
                          [&](std::function<void()> work) { post_to_ui([&applied, work] { work(); ++applied; }); }};
    WindowHarness harness;
    AppWindow& window = harness.app();
    WeakWindow weak(window);
    const test::PropertyChanges changes(window);

    // A launch check is not user-requested, so it sets no status text.
    start_update_check(weak, context, next_update_generation(*context.generation), false);  // the launch check
    gate.wait_arrived(1);
    on_check_updates(weak, context);
    // The user's check sets the status text at once, on this thread, before its request is
    // answered.
    EXPECT_EQ(window.get_status_text(), "Checking for updates…");
    gate.wait_arrived(2);

    gate.release(1);
    ASSERT_TRUE(wait_until([&] { return applied == 1; }));
    gate.release(0);
    ASSERT_TRUE(wait_until([&] { return applied == 2; }));

    // Exactly one change to update_version proves the late 0.3.0 was never applied.
    EXPECT_EQ(changes.of("update_version"), 1);
    EXPECT_EQ(window.get_update_version(), "0.4.0");
    EXPECT_EQ(window.get_status_text(), "Quorvantis v0.4.0 is available.");
    EXPECT_EQ(context.latest->manifest->version, "0.4.0");
    EXPECT_EQ(http->requests().at(0).user_agent, "Quorvantis/0.2.0");
    // run_update_check copies this limit from UPDATE_MAX_REDIRECTS into every request.
    EXPECT_EQ(http->requests().at(0).max_redirects, 100);
}

// ---- against a local HTTPS server ------------------------------------------------------------
// Through libcurl and an in-process server; the WinHTTP fetch has its own tests beside an openssl server.
#ifndef _WIN32

struct ServerCase {
    const char* name;
    std::map<std::string, test::Route> routes;  // "{origin}" in a location becomes the server's https origin
    std::string outcome;                        // start of describe()
    // Matched as a regex, because error wording differs between libcurl builds; e.g. "timed
    // out|timeout".
    std::string also;                           // a pattern describe() also holds, when not empty
    // When false, the CA file variable is left empty, so the server's test certificate has no
    // trusted issuer.
    bool trust_test_ca = true;
    // The product's own limit, which no busy machine reaches; only the stalling case sets a short one.
    std::chrono::milliseconds timeout = UPDATE_TIMEOUT;
};

class UpdateServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(UpdateServer, AnswersBecomeOutcomes) {
    const ServerCase& c = GetParam();
    test::TempFolder folder;
    test::TlsServer server(folder.path(), {});
    // Each route is a copy, so filling in the origin does not change the shared test parameter.
    for (auto [path, route] : c.routes) {
        if (const auto at = route.location.find("{origin}"); at != std::string::npos) {
            // Eight is the length of "{origin}"; server.url("") yields the server's https origin
            // with no path.
            route.location.replace(at, 8, server.url(""));
        }
        server.set_route(path, route);
    }
    test::ScopedEnv host("QUORVANTIS_UPDATE_HOST", server.host());
    test::ScopedEnv ca("QUORVANTIS_UPDATE_CA_FILE", c.trust_test_ca ? server.ca_file().string() : "");
    auto endpoint = update_endpoint_from_environment();
    ASSERT_TRUE(endpoint);
    // The timeout is replaced after the endpoint is built, because the environment only sets the
    // host and the CA file.
    endpoint->timeout = c.timeout;

    CurlHttpFetch http;
    const std::string outcome = describe(run_update_check(http, endpoint));
    EXPECT_THAT(outcome, StartsWith(c.outcome));
    if (!c.also.empty()) {
        EXPECT_THAT(outcome, ContainsRegex(c.also));
    }
    // A short time limit may end the exchange in the handshake, before the server reads the request.
    if (c.trust_test_ca && c.timeout == UPDATE_TIMEOUT) {
        // Asserted first, so that the indexing below never reads past an empty list.
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests()[0].method, "GET");
        EXPECT_EQ(server.requests()[0].path, "/releases/update.json");
        EXPECT_EQ(server.requests()[0].user_agent, "Quorvantis/0.2.0");
    }
}

const std::string MANIFEST_PATH = "/releases/update.json";

test::Route ok(std::string body) { return {200, std::move(body), "", false}; }
test::Route unsized(std::string body) { return {200, std::move(body), "", false, true}; }
// A valid manifest padded with white space to `size` bytes.
std::string manifest_of_size(std::size_t size) {
    std::string body = manifest_json("0.3.0");
    body.resize(size, ' ');
    return body;
}
// The number in the message is the cap in bytes, which the over-the-cap cases exceed by one byte
// or by eight times.
const std::string TOO_LARGE = "failed: update check request failed: the answer is larger than 1048576 bytes";
test::Route redirect(std::string to) { return {302, "", std::move(to), false}; }
test::Route stall() { return {200, "", "", true}; }

// The redirect cases give the Location header "{origin}", so the followed redirect stays on the
// test server; the refused one points at plain http and must fail no matter what that address
// would answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateServer,
    ::testing::Values(
        ServerCase{"object_manifest", {{MANIFEST_PATH, ok(manifest_json("0.3.0"))}}, "available: 0.3.0 https://example.org/get [Notes]", ""},
        ServerCase{"array_manifest", {{MANIFEST_PATH, ok(R"(["0.2.1", "https://d/"])")}}, "available: 0.2.1 https://d/ []", ""},
        ServerCase{"up_to_date", {{MANIFEST_PATH, ok(manifest_json("0.2.0"))}}, "up to date", ""},
        ServerCase{"not_found", {}, "failed: update endpoint returned HTTP 404", ""},
        ServerCase{"redirect_followed",
                   {{MANIFEST_PATH, redirect("{origin}/moved.json")}, {"/moved.json", ok(manifest_json("0.3.0"))}},
                   "available: 0.3.0", ""},
        ServerCase{"redirect_to_http_refused", {{MANIFEST_PATH, redirect("http://127.0.0.1:1/x.json")}},
                   "failed: update check request failed: ", "http"},
        ServerCase{"time_out", {{MANIFEST_PATH, stall()}}, "failed: update check request failed: ", "timed out|timeout", true,
                   std::chrono::seconds(1)},
        ServerCase{"invalid_json", {{MANIFEST_PATH, ok("{nope")}}, "failed: invalid update manifest: parse error", ""},
        ServerCase{"answer_at_the_size_cap", {{MANIFEST_PATH, ok(manifest_of_size(HTTP_MAX_BODY_BYTES))}}, "available: 0.3.0", ""},
        ServerCase{"answer_over_the_size_cap", {{MANIFEST_PATH, ok(manifest_of_size(HTTP_MAX_BODY_BYTES + 1))}}, TOO_LARGE, ""},
        ServerCase{"unsized_answer_at_the_size_cap", {{MANIFEST_PATH, unsized(manifest_of_size(HTTP_MAX_BODY_BYTES))}}, "available: 0.3.0", ""},
        ServerCase{"unsized_answer_over_the_size_cap", {{MANIFEST_PATH, unsized(manifest_of_size(8 * HTTP_MAX_BODY_BYTES))}}, TOO_LARGE, ""},
        ServerCase{"http_download_url", {{MANIFEST_PATH, ok(manifest_json("0.3.0", "http://example.org/get"))}},
                   "failed: update download URL must use HTTPS", ""},
        ServerCase{"unknown_certificate_authority", {{MANIFEST_PATH, ok(manifest_json("0.3.0"))}},
                   "failed: update check request failed: ", "certificate", false}),
    [](const auto& row) { return std::string(row.param.name); });
#endif

}  // namespace
}  // namespace qv
