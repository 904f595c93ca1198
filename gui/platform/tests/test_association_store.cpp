/*
 * Tests the per-user XDG association store against a temporary XDG_DATA_HOME. Registering writes a
 * desktop entry, a mime package and an Added Associations line in mimeapps.list; reading recovers
 * the command; removing undoes only those pieces. Each test gets a StoreFixture whose members are
 * built in declaration order, so the variable already points into the temporary folder when a test
 * body makes its store. The two database tools come from RecordingTools, whose recorded calls the
 * notification test checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/linux/association_store_xdg.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A list owned by others that already names other.desktop for our type, both as default and as
// added association, so the tests show ours is appended beside it and that removal restores the
// file byte for byte.
const std::string OTHERS_MIMEAPPS =
    "[Default Applications]\n"
    "application/x-quorvantis-baseline=other.desktop;\n"
    "\n"
    "[Added Associations]\n"
    "text/plain=editor.desktop;\n"
    "application/x-quorvantis-baseline=other.desktop;\n";

struct StoreFixture : ::testing::Test {
    // The two database tools are taken from RecordingTools so that notify_changed can be checked
    // by the arguments it passes.
    test::RecordingTools tools{{"update-mime-database", "update-desktop-database"}};
    test::TempFolder data;
    // Declared after data so the folder exists before XDG_DATA_HOME names it.
    test::ScopedEnv data_home{"XDG_DATA_HOME", data.path().string()};
    fs::path mimeapps = data.path() / "applications" / "mimeapps.list";
};

TEST_F(StoreFixture, RegisterReadBackRemoveLeavesOthersAlone) {
    data.write("applications/mimeapps.list", OTHERS_MIMEAPPS);
    data.write("applications/other.desktop", "[Desktop Entry]\nExec=other %f\n");
    XdgAssociationStore store;
    // other.desktop already handles our type, yet read gives nullopt: only our own desktop entry
    // counts as a registration.
    EXPECT_EQ(store.read(), std::nullopt);

    // The blank in the path must be quoted in Exec so it stays one argument, as the command
    // checked below shows.
    ASSERT_TRUE(store.write("/opt/My Games/quorvantis"));
    const auto stored = store.read();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->command, "\"/opt/My Games/quorvantis\" %f");
    EXPECT_EQ(stored->program, "/opt/My Games/quorvantis");
    const std::string desktop = test::read_file(data.path() / "applications" / "quorvantis.desktop");
    EXPECT_THAT(desktop, HasSubstr("MimeType=application/x-quorvantis-baseline;\n"));
    EXPECT_THAT(desktop, HasSubstr("Icon="));
    const std::string mime = test::read_file(data.path() / "mime" / "packages" / "quorvantis.xml");
    EXPECT_THAT(mime, HasSubstr("<comment>Quorvantis Baseline</comment>"));
    // The package and the desktop entry must name the same type, or the entry is never offered.
    EXPECT_THAT(mime, HasSubstr(std::string("<mime-type type=\"") + XdgAssociationStore::MIME_TYPE + "\">"));
    EXPECT_THAT(mime, HasSubstr("<glob pattern=\"*.qvantis\"/>"));
    // Only the Added Associations line of our type changes, gaining our file name after
    // other.desktop; the default and the text/plain line keep their bytes.
    EXPECT_EQ(test::read_file(mimeapps),
              "[Default Applications]\n"
              "application/x-quorvantis-baseline=other.desktop;\n"
              "\n"
              "[Added Associations]\n"
              "text/plain=editor.desktop;\n"
              "application/x-quorvantis-baseline=other.desktop;quorvantis.desktop;\n");

    ASSERT_TRUE(store.remove());
    EXPECT_EQ(test::read_file(mimeapps), OTHERS_MIMEAPPS);
    EXPECT_FALSE(fs::exists(data.path() / "applications" / "quorvantis.desktop"));
    EXPECT_FALSE(fs::exists(data.path() / "mime" / "packages" / "quorvantis.xml"));
    EXPECT_TRUE(fs::exists(data.path() / "applications" / "other.desktop"));
    EXPECT_EQ(store.read(), std::nullopt);
    // A second removal with nothing left to remove still succeeds.
    EXPECT_TRUE(store.remove()) << "removing what is not there succeeds";
    // Writing the entry leaves no temporary file beside it.
    EXPECT_FALSE(fs::exists(data.path() / "applications" / "quorvantis.desktop.tmp"));
}

// Our own desktop entry is read only as a small regular file: a FIFO there must
// not block the launch, and a link or an oversized file counts as no entry.
TEST_F(StoreFixture, OwnEntryIsReadOnlyAsASmallRegularFile) {
    const fs::path entry = data.path() / "applications" / "quorvantis.desktop";
    const fs::path real = data.write("elsewhere.desktop", "[Desktop Entry]\nExec=/opt/q %f\n");
    fs::create_directories(entry.parent_path());
    // Three entries that must count as none: a FIFO, a link to a valid entry, and a valid entry
    // padded past 100 KiB.
    const std::function<void()> makers[] = {
        [&] { ASSERT_EQ(::mkfifo(entry.c_str(), 0644), 0); },
        [&] { fs::create_symlink(real, entry); },
        [&] { data.write("applications/quorvantis.desktop", "[Desktop Entry]\nExec=/opt/q %f\n" + std::string(100 * 1024, '#')); },
    };
    for (const auto& make : makers) {
        fs::remove(entry);
        make();
        EXPECT_EQ(XdgAssociationStore().read(), std::nullopt);
    }
    fs::remove(entry);
    fs::copy_file(real, entry);
    // A regular copy of the same linked file is read, so the refusals above came from the kind of
    // file and not from its text.
    EXPECT_NE(XdgAssociationStore().read(), std::nullopt);
}

TEST_F(StoreFixture, NotificationRunsBothDatabaseTools) {
    XdgAssociationStore store;
    store.notify_changed();
    using Args = std::vector<std::string>;
    // The order of the two calls is not fixed; each tool gets its own folder under the data home.
    EXPECT_THAT(tools.calls(2), ::testing::UnorderedElementsAre(
                                    Args{"update-mime-database", (data.path() / "mime").string()},
                                    Args{"update-desktop-database", (data.path() / "applications").string()}));
}

TEST_F(StoreFixture, UnreadableListIsNeverOverwritten) {
    // A folder at the list's path makes reading it fail with an error other than a missing file.
    fs::create_directories(mimeapps);  // a folder where the list should be
    XdgAssociationStore store;
    const auto written = store.write("/usr/bin/quorvantis");
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(), HasSubstr("could not read " + mimeapps.string() + ": "));
    EXPECT_TRUE(fs::is_directory(mimeapps));
    // The desktop entry was written before the list failed and is not rolled back.
    EXPECT_TRUE(store.read()) << "the pieces before the failure stay";

    const auto removed = store.remove();
    ASSERT_FALSE(removed);
    // The list fails again, but the desktop entry is still deleted, so read finds nothing.
    EXPECT_FALSE(store.read()) << "removal goes on past the first failure";
}

// A list over the cap is not read, so it is neither edited nor written back
// cut short; a list at the cap is edited as any other.
TEST_F(StoreFixture, ListOverTheCapIsRefusedAndKept) {
    // Builds a list of exactly `size` bytes: "# " (2), the filler, "\n" (1), then OTHERS_MIMEAPPS;
    // so for size 500 the filler is 500 - 3 - OTHERS_MIMEAPPS.size() x's.
    const auto list_of_size = [](std::uint64_t size) {
        return "# " + std::string(size - OTHERS_MIMEAPPS.size() - 3, 'x') + "\n" + OTHERS_MIMEAPPS;
    };
    XdgAssociationStore store;
    const std::string at_cap = list_of_size(XdgAssociationStore::MIMEAPPS_MAX_BYTES);
    data.write("applications/mimeapps.list", at_cap);
    ASSERT_TRUE(store.write("/usr/bin/quorvantis"));
    // OTHERS_MIMEAPPS ends with our type's line, so the edit drops its final newline and appends
    // "quorvantis.desktop;\n".
    EXPECT_EQ(test::read_file(mimeapps), at_cap.substr(0, at_cap.size() - 1) + "quorvantis.desktop;\n");

    // One byte over the cap is enough for both write and remove to refuse with the exact message
    // and leave the file unchanged.
    const std::string over_cap = list_of_size(XdgAssociationStore::MIMEAPPS_MAX_BYTES + 1);
    data.write("applications/mimeapps.list", over_cap);
    const std::string refused = "could not read " + mimeapps.string() + ": larger than " +
                                std::to_string(XdgAssociationStore::MIMEAPPS_MAX_BYTES) + " bytes";
    const auto written = store.write("/usr/bin/quorvantis");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), refused);
    EXPECT_EQ(test::read_file(mimeapps), over_cap);
    const auto removed = store.remove();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), refused);
    EXPECT_EQ(test::read_file(mimeapps), over_cap);
}

TEST_F(StoreFixture, FirstFailureStopsTheRegistration) {
    // A file named mime where the mime folder must go makes the first step fail.
    data.write("mime", "a file where a folder should be");
    XdgAssociationStore store;
    const auto written = store.write("/usr/bin/quorvantis");
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(), HasSubstr("could not create folder "));
    // The applications folder is never created, so no step after the failing one ran.
    EXPECT_FALSE(fs::exists(data.path() / "applications"));
}

// The desktop entry names its icon; registering installs it where icon themes look
// and removing takes it away again, but only while the file there is still ours.
TEST_F(StoreFixture, IconComesAndGoesWithTheAssociation) {
    // The eight-byte PNG signature, followed by text.
    const std::string icon = std::string("\x89PNG\r\n\x1a\n", 8) + "our icon";
    const fs::path installed = data.path() / "icons" / "hicolor" / "256x256" / "apps" / "quorvantis.png";
    XdgAssociationStore store(data.path(), icon);

    ASSERT_TRUE(store.write("/usr/bin/quorvantis"));
    EXPECT_THAT(test::read_file(data.path() / "applications" / "quorvantis.desktop"), HasSubstr("Icon=quorvantis\n"));
    EXPECT_EQ(test::read_file(installed), icon);
    ASSERT_TRUE(store.remove());
    // symlink_status, so even a dangling link at that path would count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(installed)));

    struct Foreign {
        const char* name;
        std::function<void()> make;
    };
    const fs::path elsewhere = data.write("elsewhere.png", icon);
    // After a successful write the installed icon is swapped for one that is not ours: other
    // bytes, or a link to a file holding our exact bytes. In both cases remove leaves it and the
    // link's target in place.
    const Foreign foreign[] = {
        {"another icon", [&] { data.write("icons/hicolor/256x256/apps/quorvantis.png", "someone else's"); }},
        {"a link to our bytes", [&] { fs::create_symlink(elsewhere, installed); }},
    };
    for (const Foreign& f : foreign) {
        ASSERT_TRUE(store.write("/usr/bin/quorvantis")) << f.name;
        fs::remove(installed);
        f.make();
        ASSERT_TRUE(store.remove()) << f.name;
        EXPECT_TRUE(fs::exists(fs::symlink_status(installed))) << f.name << " is left alone";
        EXPECT_EQ(test::read_file(elsewhere), icon) << f.name;
        fs::remove(installed);
    }

    // A store given no icon bytes installs no icon.
    XdgAssociationStore without_icon(data.path());
    ASSERT_TRUE(without_icon.write("/usr/bin/quorvantis"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(installed))) << "no icon given, none installed";
}

}  // namespace
}  // namespace qv
