// Every window callback reaches its service through the installed handlers:
// raised as the window raises it, with the platform behind recording fakes.
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "app_fixture.h"
#include "platform/fakes/fakes.h"
#include "platform/utf8_path.h"
#include "support.h"
#include "src/services/runtime.h"

namespace qv::test {
namespace {

// Test fixture that swaps every platform service for a recording fake, keeps settings under the
// temporary folder, and opens a game folder holding one file before each test.
class HandlerWiring : public AppFixture {
protected:
    void SetUp() override {
        // Settings and the association must not touch the real user's files.
        set_env("APPDATA", utf8_from_path(dir.path() / "appdata"));
        set_env("XDG_DATA_HOME", utf8_from_path(dir.path() / "data"));
        opener = std::make_shared<fake::Opener>();
        file_manager = std::make_shared<fake::FileManager>();
        associations = std::make_shared<fake::AssociationStore>();
        // With one retry, the drop fake refuses the first ask and completes on the second, which
        // is why the drop set-up test expects exactly two windows.
        drop->retries = 1;
        // Every request gets the same 200 answer; the update check test expects this to read as
        // "You're up to date."
        http = std::make_shared<fake::HttpFetch>([](const HttpRequest&) -> std::expected<HttpResponse, std::string> {
            return HttpResponse{200, R"({"version":"0.2.0","download_url":"https://example.invalid/","release_notes":""})"};
        });
        // Installed ahead of AppFixture::SetUp, so the fakes are already in place when the base
        // fixture sets up the window and its handlers.
        set_platform_services(
            {opener, file_manager, associations, clipboard, http, std::make_shared<fake::Bell>(), drop});
        AppFixture::SetUp();
        game = dir.path() / "game";
        std::filesystem::create_directories(game);
        // A real file in the game folder, so reveal_finding("a.pak") names something that exists.
        std::ofstream(game / "a.pak") << "data";
        open_folder(game);
    }
    // Puts the real platform services back and clears both variables, so later tests see neither
    // the fakes nor the temporary folders.
    void TearDown() override {
        set_platform_services(make_platform_services());
        set_env("APPDATA", std::nullopt);
        set_env("XDG_DATA_HOME", std::nullopt);
    }

    std::shared_ptr<fake::Opener> opener;
    std::shared_ptr<fake::FileManager> file_manager;
    std::shared_ptr<fake::AssociationStore> associations;
    std::shared_ptr<fake::HttpFetch> http;
    std::shared_ptr<fake::Clipboard> clipboard = std::make_shared<fake::Clipboard>();
    std::shared_ptr<fake::DropPreparer> drop = std::make_shared<fake::DropPreparer>();
    std::filesystem::path game;
};

// Each case raises one callback as the window would, then checks the fake or window property that
// only its service changes.
TEST_F(HandlerWiring, EachCallbackReachesItsService) {
    struct Case {
        const char* name;
        std::function<void(AppWindow&)> raise;
        std::function<bool(AppWindow&)> effect;
    };
    const Case cases[] = {
        {"open_ignore_list", [](AppWindow& w) { w.raise_open_ignore_list(); },
         [](AppWindow& w) { return w.get_ignore_list_open() && w.get_builtin_patterns()->count() == 9; }},
        {"close_ignore_list", [](AppWindow& w) { w.raise_close_ignore_list(); },
         [](AppWindow& w) { return !w.get_ignore_list_open(); }},
        {"ignore_finding", [](AppWindow& w) { w.raise_ignore_finding("bin/x.dll"); },
         [](AppWindow& w) {
             return w.get_ignore_dialog_open() && w.get_ignore_target_path() == "bin/x.dll" &&
                    w.get_ignore_target_critical();
         }},
        {"close_ignore_file", [](AppWindow& w) { w.raise_close_ignore_file(); },
         [](AppWindow& w) { return !w.get_ignore_dialog_open(); }},
        {"open_settings", [](AppWindow& w) { w.raise_open_settings(); },
         [](AppWindow& w) { return w.get_settings_open() && !w.get_association_text().isEmpty(); }},
        {"register_this_copy", [](AppWindow& w) { w.raise_register_this_copy(); },
         [this](AppWindow&) { return associations->writes == 1; }},
        {"remove_association", [](AppWindow& w) { w.raise_remove_association(); },
         [this](AppWindow&) { return associations->removes == 1; }},
        {"close_settings", [](AppWindow& w) { w.raise_close_settings(); },
         [](AppWindow& w) { return !w.get_settings_open(); }},
        {"auto_association_toggled", [](AppWindow& w) { w.raise_auto_association_toggled(true); },
         [this](AppWindow& w) {
             // The settings file must appear under the redirected APPDATA folder, which also shows
             // the toggle was saved rather than only shown.
             return w.get_auto_association() &&
                    std::filesystem::exists(dir.path() / "appdata" / "Quorvantis" / "settings.json");
         }},
        {"copy_report", [this](AppWindow& w) {
             // Gives the handler a report to copy, so exactly one text should reach the fake
             // clipboard.
             state_->last_report = VerifyReport{};
             w.raise_copy_report();
         },
         [this](AppWindow&) { return clipboard->texts.size() == 1; }},
        {"open_folder", [](AppWindow& w) { w.raise_open_folder(); },
         [this](AppWindow&) { return opener->calls.size() == 1; }},
        {"reveal_finding", [](AppWindow& w) { w.raise_reveal_finding("a.pak"); },
         [this](AppWindow&) { return file_manager->revealed.size() == 1; }},
        {"update_later", [](AppWindow& w) { w.raise_update_later(); },
         [](AppWindow& w) { return w.get_update_dismissed(); }},
        {"prepare_update_baseline", [](AppWindow& w) { w.raise_prepare_update_baseline(); },
         [](AppWindow& w) { return w.get_update_dialog_open(); }},
    };
    // Cases run in array order on the same window, so each close case acts on the dialog its open
    // case just opened; reordering them would change what is checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.raise(window());
        EXPECT_TRUE(c.effect(window()));
    }
}

// The drop set-up uses a repeating 50 ms timer that stays alive until the platform reports done.
TEST_F(HandlerWiring, DropSetUpAsksThePlatformEvery50MsUntilDone) {
    const QPointer<QTimer> timer = installed_.drop_setup;
    ASSERT_FALSE(timer.isNull());
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 50);
    // A QPointer becomes null when its QTimer is deleted, so this waits, for up to 30 s, until the
    // set-up has finished and disposed of its timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer.isNull(); }, 30000));
    EXPECT_EQ(drop->windows.size(), 2u);  // one retry, then done
}

TEST_F(HandlerWiring, CheckForUpdatesAsksTheServer) {
    // Counted from the current total, so only the request this check makes is measured, whatever
    // was asked earlier.
    const auto before = http->requests().size();
    window().raise_check_updates();
    // The check runs on a thread of its own and posts its outcome back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window().get_status_text() != "Checking for updates…"; }, 30000));
    EXPECT_EQ(http->requests().size(), before + 1);
    EXPECT_EQ(window().get_status_text(), "You're up to date.");
}

}  // namespace
}  // namespace qv::test
