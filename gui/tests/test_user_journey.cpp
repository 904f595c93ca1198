// One user's road through the real window and controller, with key and pointer
// events only and the system's own services: a game folder whose name is not
// ASCII is typed in (the first press only applies it), certified, verified
// clean, then found changed and missing a file; the report goes to the
// clipboard, the settings to their file and (on Windows) the file type to the
// registry. Both builds, Linux and Windows,
// must write the same records and find the same findings: the records are a
// frozen table.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/manifest.h"
#include "platform/utf8_path.h"
#include "src/services/settings.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct GameFile {
    const char* path;  // UTF-8
    std::size_t size;
    std::uint64_t seed;
};

// Above FULL_HASH_LIMIT the big file is sampled; the rest are hashed whole.
const GameFile GAME_FILES[] = {
    {"bin/game.exe", 3000, 1},
    {"bin/steam_api64.dll", 1500, 2},
    {"data/Gr\xC3\xB6\xC3\x9F" "e.pak", 100000, 3},
    {"data/big.pak", 52428801, 4},
    {"\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96/slot 1.sav", 10, 5},
    {"empty.txt", 0, 6},
};

struct Record {
    std::string path;
    std::uint64_t size;
    int kind;                             // FileHash: 0 whole, 1 sampled, 2 size only
    std::vector<std::uint64_t> digests;  // whole: one; sampled: head, the samples, tail
    bool operator==(const Record&) const = default;
};

void PrintTo(const Record& r, std::ostream* out) {
    *out << "{\"" << r.path << "\", " << r.size << ", " << r.kind << ", {" << std::hex;
    for (const std::uint64_t d : r.digests) *out << "0x" << d << "ull, ";
    *out << std::dec << "}},\n";
}

// What both builds write for GAME_FILES, in the baseline's order.
const std::vector<Record> FROZEN_RECORDS = {
    {"bin/game.exe", 3000, 0, {0xdb0c91047bf00f27ull}},
    {"bin/steam_api64.dll", 1500, 0, {0xab95b9f6b74a474cull}},
    {"data/Gr\xC3\xB6\xC3\x9F" "e.pak", 100000, 0, {0x52182177bceff091ull}},
    {"data/big.pak", 52428801, 1,
     {0x57fd04b33407607dull, 0xdf1b90d0005227adull, 0x92a56aac89604fcfull, 0xdd878e51fc9ae3e0ull, 0xd16690f30263819bull,
      0xc54e56ad9bd98ac4ull, 0x3cb9dc7a31580277ull, 0xc08f1fe1028ea50eull, 0x7b32ceea1d6c3411ull, 0x1c243b9089dd9adull}},
    {"empty.txt", 0, 0, {0x2d06800538d394c2ull}},
    {"\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96/slot 1.sav", 10, 0, {0x9ab35ee11a12c4deull}},
};

std::vector<Record> records_of(const Manifest& manifest) {
    std::vector<Record> out;
    for (const FileRecord& r : manifest.files) {
        Record record{r.path, r.size, static_cast<int>(r.hash.kind), {}};
        if (r.hash.kind == FileHash::Kind::Full) record.digests = {r.hash.digest};
        if (r.hash.kind == FileHash::Kind::Sampled) {
            record.digests.push_back(r.hash.head);
            record.digests.insert(record.digests.end(), r.hash.samples.begin(), r.hash.samples.end());
            record.digests.push_back(r.hash.tail);
        }
        out.push_back(std::move(record));
    }
    return out;
}

std::vector<FindingRow> rows(AppWindow& window) {
    auto model = window.get_finding_rows();
    return model ? model->rows() : std::vector<FindingRow>{};
}

// Keeps a file's bytes (or its absence) and puts them back.
class RestoredFile {
public:
    explicit RestoredFile(fs::path path) : path_(std::move(path)) {
        if (fs::exists(path_)) bytes_ = test::read_bytes(path_);
    }
    ~RestoredFile() {
        std::error_code ec;
        if (!bytes_) {
            fs::remove(path_, ec);
            return;
        }
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes_->data()), static_cast<std::streamsize>(bytes_->size()));
    }
    RestoredFile(const RestoredFile&) = delete;
    RestoredFile& operator=(const RestoredFile&) = delete;

private:
    fs::path path_;
    std::optional<std::vector<std::uint8_t>> bytes_;
};

class UserJourney : public test::AppFixture {
protected:
    void SetUp() override {
#ifndef _WIN32
        // On Windows the program's settings go where the system keeps every program's: the real APPDATA.
        appdata_.emplace("APPDATA", utf8_from_path(dir.path() / "appdata"));
#endif
        AppFixture::SetUp();
        game_ = dir.path() / path_from_utf8("Spiele \xCE\xA9 \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0") / "Mein Spiel";
        for (const GameFile& f : GAME_FILES) {
            const fs::path file = game_ / path_from_utf8(f.path);
            fs::create_directories(file.parent_path());
            const auto bytes = test::pattern_bytes(f.size, f.seed);
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        ASSERT_TRUE(harness_->show());
    }

    void type_folder(const QString& text) {
        QQuickItem* field = harness_->item(QStringLiteral("folderField"));
        ASSERT_NE(field, nullptr);
        harness_->click(*field);
        QTest::keyClick(harness_->quick_window(), Qt::Key_A, Qt::ControlModifier);
        // Each character as a key event with its text, as a keyboard of any layout types it.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, harness_->quick_window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        ASSERT_EQ(window().get_folder_path(), text);
    }

    [[nodiscard]] bool click_and_wait(const char* name) {
        if (!harness_->settle() || !harness_->click(QString::fromUtf8(name))) return false;
        return wait_idle();
    }

    fs::path game_;
    std::optional<test::ScopedEnv> appdata_;
};

TEST_F(UserJourney, CertifyVerifyAndFindWhatChanged) {
    std::chrono::steady_clock::time_point now{};
    use_clock([&now] { return now; });
    const QString folder = text_from_path(game_);
    type_folder(folder);
    // The button still reads "Verify Game": that press only shows what the folder calls for.
    ASSERT_EQ(window().get_main_action_label(), "Verify Game");
    ASSERT_TRUE(click_and_wait("mainActionButton"));
    EXPECT_EQ(window().get_main_action_label(), "Create Baseline");
    EXPECT_FALSE(std::filesystem::exists(game_ / ".qvantis"));
    now += std::chrono::seconds(2);  // the user reads the button, then presses it
    ASSERT_TRUE(click_and_wait("mainActionButton"));
    EXPECT_EQ(window().get_status_text(), "Baseline created successfully!");
    EXPECT_EQ(window().get_baseline_summary().toStdString(), "Baseline Certified (6 files · 50 MB)");
    EXPECT_EQ(window().get_main_action_label(), "Verify Game");
    EXPECT_EQ(records_of(test::read_baseline(game_)), FROZEN_RECORDS);

    ASSERT_TRUE(click_and_wait("mainActionButton"));
    EXPECT_EQ(window().get_result_title(), "PASS — All files clean");
    EXPECT_EQ(window().get_result_detail(), "All 6 files match the baseline");

    // One byte changed in place, and the library gone.
    {
        std::fstream file(game_ / path_from_utf8(GAME_FILES[2].path), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(5000);
        file.put('\x7F');
    }
    fs::remove(game_ / "bin/steam_api64.dll");
    ASSERT_TRUE(click_and_wait("mainActionButton"));
    EXPECT_EQ(window().get_result_title(), "CORRUPTED — Anomalies detected");
    EXPECT_EQ(window().get_result_detail(), "2 of 6 files need attention");
    EXPECT_EQ(rows(window()),
              (std::vector<FindingRow>{
                  {"bin/steam_api64.dll", "Missing", "Likely quarantined by Windows Defender or antivirus"},
                  {QString::fromUtf8(GAME_FILES[2].path), "Hash Mismatch", "Content corrupted or modified"}}));

    ASSERT_TRUE(click_and_wait("copyReportButton"));
    const QString report = test::system_clipboard_text();
    EXPECT_FALSE(report.contains('\r')) << "line feeds only";
    EXPECT_TRUE(report.contains("- **Target Path:** `" + folder + "`")) << report.toStdString();
    EXPECT_TRUE(report.contains("| Hash Mismatch | `" + QString::fromUtf8(GAME_FILES[2].path) + "` |"))
        << report.toStdString();
}

TEST_F(UserJourney, SettingsAndTheFileTypeGoWhereTheSystemKeepsThem) {
    const auto appdata = test::get_env("APPDATA");
    ASSERT_TRUE(appdata) << "APPDATA locates the settings";
    const fs::path settings_file = path_from_utf8(*appdata) / "Quorvantis" / "settings.json";
    const RestoredFile restored(settings_file);

    ASSERT_TRUE(click_and_wait("settingsButton"));
    ASSERT_TRUE(window().get_settings_open());
    const bool before = window().get_auto_association();
    ASSERT_TRUE(click_and_wait("autoAssociationCheck"));
    EXPECT_EQ(window().get_auto_association(), !before);
    std::ostringstream diagnostics;
    EXPECT_EQ(load_settings(settings_file, diagnostics).auto_update_association, !before) << diagnostics.str();

#ifdef _WIN32
    // The registry of the current user; only where nothing is registered yet: a registration the user made stays.
    // (The desktop's store on Linux starts its database tools detached; the association tests cover it.)
    if (window().get_association_state() == 0) {
        ASSERT_TRUE(click_and_wait("registerButton"));
        EXPECT_EQ(window().get_association_text(), "Registered to this copy of Quorvantis.");
        EXPECT_EQ(window().get_association_state(), 1);
        ASSERT_TRUE(click_and_wait("removeAssociationButton"));
        EXPECT_EQ(window().get_status_text(), "Removed Quorvantis's .qvantis registration.");
        EXPECT_EQ(window().get_association_state(), 0);
    }
#endif
    ASSERT_TRUE(click_and_wait("closeButton"));
    EXPECT_FALSE(window().get_settings_open());
}

}  // namespace
}  // namespace qv
