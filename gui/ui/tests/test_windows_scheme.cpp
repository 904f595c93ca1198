// The window on Qt's windows platform, in the program's own application kind
// (QApplication with the default widget style), follows the apps' light or
// dark mode of Windows' settings: it opens in the scheme the registry holds,
// and a change announced as the settings app announces it recolours it.
//
// Windows only. It writes HKCU's AppsUseLightTheme (and puts the old value
// back at exit), so it runs in the tests' own Wine prefix.
#include <QApplication>
#include <QImage>
#include <QQuickStyle>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <optional>

#include "ui/layout/theme.h"
#include "window_harness.h"

namespace qv {
namespace {

constexpr const wchar_t* PERSONALIZE_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* APPS_LIGHT_VALUE = L"AppsUseLightTheme";
constexpr int CHANGE_TIMEOUT_MS = 60000;  // a bound for a stuck run, not a timing

// The apps' light (1) or dark (0) mode, as the settings app stores it; the value found first comes back at exit.
class AppsLightSetting {
public:
    AppsLightSetting() {
        DWORD value = 0;
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, PERSONALIZE_KEY, APPS_LIGHT_VALUE, RRF_RT_REG_DWORD, nullptr, &value,
                         &size) == ERROR_SUCCESS)
            saved_ = value;
    }
    ~AppsLightSetting() {
        if (saved_) {
            set(*saved_);
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, PERSONALIZE_KEY, APPS_LIGHT_VALUE);
        }
    }
    AppsLightSetting(const AppsLightSetting&) = delete;
    AppsLightSetting& operator=(const AppsLightSetting&) = delete;

    static bool set(DWORD value) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, PERSONALIZE_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return false;
        const bool written = RegSetValueExW(key, APPS_LIGHT_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                            sizeof value) == ERROR_SUCCESS;
        RegCloseKey(key);
        return written;
    }

private:
    std::optional<DWORD> saved_;
};

// What the settings app sends every top-level window after it stored a new mode.
void announce_scheme_change(QWindow& window) {
    static const wchar_t topic[] = L"ImmersiveColorSet";
    SendMessageW(reinterpret_cast<HWND>(window.winId()), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(topic));
}

struct Sample {
    const char* where;
    QPoint at;
    const char* role;  // the opaque Theme colour seen there
};

void expect_scheme(QQuickWindow& window, bool dark) {
    SCOPED_TRACE(dark ? "dark" : "light");
    EXPECT_EQ(window.color().name(), Theme::in_scheme("background", dark).name());
    const Sample samples[] = {
        {"header bar", {600, 5}, "app_background"},
        {"window between the cards", {8, 300}, "background"},
        {"inside the folder card", {600, 100}, "surface"},
    };
    const QImage shot = window.grabWindow();
    for (const Sample& s : samples)
        EXPECT_EQ(shot.pixelColor(s.at).name(), Theme::in_scheme(s.role, dark).name()) << s.where;
}

// main() stored the dark mode before the application started.
TEST(WindowsScheme, OpensDarkAndTurnsLightWhenTheSettingChanges) {
    test::WindowHarness h;
    ASSERT_TRUE(h.error().isEmpty()) << h.error().toStdString();
    QQuickWindow& window = *h.quick_window();
    window.resize(1000, 780);
    ASSERT_TRUE(h.show());
    EXPECT_EQ(reported_scheme(), ReportedScheme::Dark);
    expect_scheme(window, true);

    QSignalSpy recoloured(&window, &QQuickWindow::colorChanged);
    ASSERT_TRUE(AppsLightSetting::set(1));
    announce_scheme_change(window);
    ASSERT_TRUE(recoloured.count() > 0 || recoloured.wait(CHANGE_TIMEOUT_MS));
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(reported_scheme(), ReportedScheme::Light);
    expect_scheme(window, false);

    ASSERT_TRUE(AppsLightSetting::set(0));
    announce_scheme_change(window);
    ASSERT_TRUE(recoloured.count() > 1 || recoloured.wait(CHANGE_TIMEOUT_MS));
    ASSERT_TRUE(h.settle());
    expect_scheme(window, true);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
    // The real platform (Wine's null display driver is enough for it), drawn by the software renderer as under Wine.
    qputenv("QT_QPA_PLATFORM", "windows");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    ::testing::InitGoogleTest(&argc, argv);
    qv::AppsLightSetting restore_at_exit;
    // Read by the platform when the application starts.
    if (!qv::AppsLightSetting::set(0)) {
        std::fprintf(stderr, "cannot write AppsUseLightTheme\n");
        return 1;
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
