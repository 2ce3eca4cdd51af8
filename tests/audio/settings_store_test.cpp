#include "audio/settings_store.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/scoped_variable.hpp"

namespace ntk::settings_store {
namespace {
namespace fs = std::filesystem;
using ntk::testing::ScopedVariable;

const std::string DEFAULT_FILE_TEXT =
    "{\n"
    "  \"schema\": 1,\n"
    "  \"music_enabled\": true,\n"
    "  \"music_volume\": 8\n"
    "}\n";

// ---- where the file lives ---------------------------------------------------------

struct PathCase {
    const char* label;
    Platform platform;
    Environment environment;
    const char* home;
    const char* expected;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

class SettingsPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SettingsPath, FollowsThePlatformRule) {
    const PathCase& c = GetParam();
    EXPECT_EQ(settings_path(c.platform, c.environment, c.home).string(), c.expected);
}

std::string case_label(const ::testing::TestParamInfo<PathCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Override, SettingsPath,
    ::testing::Values(
        PathCase{"MacOs", Platform::MACOS, {{ENV_OVERRIDE, "/x/rst"}}, "/Users/nobody",
                 "/x/rst/settings.json"},
        PathCase{"Windows", Platform::WINDOWS, {{ENV_OVERRIDE, "/x/rst"}, {"APPDATA", "/appdata"}},
                 "/home/nobody", "/x/rst/settings.json"},
        PathCase{"Linux", Platform::LINUX, {{ENV_OVERRIDE, "/x/rst"}, {"XDG_CONFIG_HOME", "/cfg"}},
                 "/home/nobody", "/x/rst/settings.json"},
        PathCase{"EmptyIsIgnored", Platform::LINUX, {{ENV_OVERRIDE, ""}}, "/home/nobody",
                 "/home/nobody/.config/NuvTelroKamder/settings.json"}),
    case_label);

INSTANTIATE_TEST_SUITE_P(
    Linux, SettingsPath,
    ::testing::Values(
        PathCase{"NoXdg", Platform::LINUX, {}, "/home/nobody",
                 "/home/nobody/.config/NuvTelroKamder/settings.json"},
        PathCase{"RelativeXdg", Platform::LINUX, {{"XDG_CONFIG_HOME", "config"}}, "/home/nobody",
                 "/home/nobody/.config/NuvTelroKamder/settings.json"},
        PathCase{"EmptyXdg", Platform::LINUX, {{"XDG_CONFIG_HOME", ""}}, "/home/nobody",
                 "/home/nobody/.config/NuvTelroKamder/settings.json"},
        PathCase{"AbsoluteXdg", Platform::LINUX, {{"XDG_CONFIG_HOME", "/cfg"}}, "/home/nobody",
                 "/cfg/NuvTelroKamder/settings.json"},
        PathCase{"DriveXdg", Platform::LINUX, {{"XDG_CONFIG_HOME", "C:\\cfg"}}, "/home/nobody",
                 "C:\\cfg/NuvTelroKamder/settings.json"},
        PathCase{"UncXdg", Platform::LINUX, {{"XDG_CONFIG_HOME", "\\\\srv\\share"}}, "/home/nobody",
                 "\\\\srv\\share/NuvTelroKamder/settings.json"},
        // A root without a drive is relative to the current drive on Windows.
        PathCase{"RootOnlyXdg", Platform::LINUX, {{"XDG_CONFIG_HOME", "\\cfg"}}, "/home/nobody",
                 "/home/nobody/.config/NuvTelroKamder/settings.json"},
        PathCase{"DriveRelativeXdg", Platform::LINUX, {{"XDG_CONFIG_HOME", "C:cfg"}}, "/home/nobody",
                 "/home/nobody/.config/NuvTelroKamder/settings.json"},
        PathCase{"AppDataIsIgnored", Platform::LINUX, {{"APPDATA", "/appdata"}}, "/home/nobody",
                 "/home/nobody/.config/NuvTelroKamder/settings.json"}),
    case_label);

INSTANTIATE_TEST_SUITE_P(
    MacOs, SettingsPath,
    ::testing::Values(PathCase{"Home", Platform::MACOS,
                             {{"XDG_CONFIG_HOME", "/cfg"}, {"APPDATA", "/appdata"}},
                             "/Users/nobody",
                             "/Users/nobody/Library/Application Support/NuvTelroKamder/settings.json"}),
    case_label);

INSTANTIATE_TEST_SUITE_P(
    Windows, SettingsPath,
    ::testing::Values(
        PathCase{"AppData", Platform::WINDOWS, {{"APPDATA", "C:/Users/nobody/AppData/Roaming"}},
                 "C:/Users/nobody", "C:/Users/nobody/AppData/Roaming/NuvTelroKamder/settings.json"},
        PathCase{"NoAppData", Platform::WINDOWS, {{"XDG_CONFIG_HOME", "/cfg"}}, "C:/Users/nobody",
                 "C:/Users/nobody/AppData/Roaming/NuvTelroKamder/settings.json"},
        PathCase{"EmptyAppData", Platform::WINDOWS, {{"APPDATA", ""}}, "C:/Users/nobody",
                 "C:/Users/nobody/AppData/Roaming/NuvTelroKamder/settings.json"}),
    case_label);


TEST(SettingsPathOfTheProcess, ReadsTheOverrideFromTheEnvironment) {
    const ScopedVariable folder(ENV_OVERRIDE, "/x/rst");
    EXPECT_EQ(settings_path(), fs::path("/x/rst/settings.json"));
    EXPECT_EQ(process_environment().at(ENV_OVERRIDE), "/x/rst");
}

// ---- reading and writing the file --------------------------------------------------

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string temp_name() { return "settings.json.tmp-" + std::to_string(::getpid()); }

std::string failure_line(const fs::path& file, int error_number) {
    return "nuv-telro-kamder: could not save music settings to " + file.string() + ": " +
           std::generic_category().message(error_number) + "\n";
}

// Every test works in a fresh folder of its own under the system's temporary folder,
// never in the user's real preference folder.
class StoreFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("ntk-audio-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" +
                 test->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& root() const { return root_; }
    fs::path file() const { return root_ / FILE_NAME; }

    // Saves and returns what the save printed on standard error.
    std::string save_capturing_errors(const SettingsStore& store, const MusicSettings& settings,
                                      bool& saved) {
        ::testing::internal::CaptureStderr();
        saved = store.save(settings);
        return ::testing::internal::GetCapturedStderr();
    }

private:
    fs::path root_;
};

TEST_F(StoreFolder, SaveWritesTheExactTextAndLeavesNoTemporaryFile) {
    const SettingsStore store(file());
    bool saved = false;
    EXPECT_EQ(save_capturing_errors(store, music_settings::DEFAULT, saved), "");
    EXPECT_TRUE(saved);
    EXPECT_EQ(read_bytes(file()), DEFAULT_FILE_TEXT);

    EXPECT_EQ(save_capturing_errors(store, MusicSettings{false, 3}, saved), "");
    EXPECT_TRUE(saved);
    EXPECT_EQ(read_bytes(file()),
              "{\n  \"schema\": 1,\n  \"music_enabled\": false,\n  \"music_volume\": 3\n}\n");
    EXPECT_EQ(store.load(), (MusicSettings{false, 3}));
    EXPECT_EQ(names_in(root()), std::set<std::string>{FILE_NAME});
}

TEST_F(StoreFolder, SaveCreatesEveryMissingFolder) {
    const SettingsStore store(root() / "a" / "b" / APP_DIR_NAME / FILE_NAME);
    EXPECT_TRUE(store.save(MusicSettings{true, 2}));
    EXPECT_EQ(SettingsStore(store.path()).load(), (MusicSettings{true, 2}));
}

// A second name for the old file still shows the old bytes after a save: the new
// file came in by a rename and was never written in place.
TEST_F(StoreFolder, SaveReplacesTheOldFileInsteadOfRewritingIt) {
    const SettingsStore store(file());
    ASSERT_TRUE(store.save(MusicSettings{true, 5}));
    const std::string old_bytes = read_bytes(file());
    fs::create_hard_link(file(), root() / "old-name");

    ASSERT_TRUE(store.save(MusicSettings{false, 9}));
    EXPECT_EQ(read_bytes(root() / "old-name"), old_bytes);
    EXPECT_EQ(store.load(), (MusicSettings{false, 9}));
}

TEST_F(StoreFolder, AFolderBlockedByARegularFileFailsWithOneLine) {
    const fs::path blocker = root() / APP_DIR_NAME;
    write_bytes(blocker, "not a folder");
    const SettingsStore store(blocker / FILE_NAME);

    bool saved = true;
    const std::string errors = save_capturing_errors(store, MusicSettings{false, 3}, saved);
    EXPECT_FALSE(saved);
    // The system names the fault from either side: the file exists, or it is no folder.
    EXPECT_TRUE(errors == failure_line(store.path(), ENOTDIR) ||
                errors == failure_line(store.path(), EEXIST))
        << errors;
    EXPECT_EQ(read_bytes(blocker), "not a folder");
    EXPECT_EQ(names_in(root()), std::set<std::string>{APP_DIR_NAME});
}

TEST_F(StoreFolder, AFailedRenameRemovesTheTemporaryFile) {
    fs::create_directory(file());  // nothing can be renamed over a folder
    const SettingsStore store(file());

    bool saved = true;
    const std::string errors = save_capturing_errors(store, MusicSettings{false, 3}, saved);
    EXPECT_FALSE(saved);
    EXPECT_EQ(errors, failure_line(store.path(), EISDIR));
    EXPECT_EQ(names_in(root()), std::set<std::string>{FILE_NAME});
    EXPECT_EQ(store.load(), music_settings::DEFAULT);
}

TEST_F(StoreFolder, ATemporaryFileThatCannotBeOpenedLeavesTheOldFileAsItWas) {
    const SettingsStore store(file());
    ASSERT_TRUE(store.save(MusicSettings{true, 4}));
    const std::string old_bytes = read_bytes(file());
    fs::create_directory(root() / temp_name());

    bool saved = true;
    const std::string errors = save_capturing_errors(store, MusicSettings{false, 3}, saved);
    EXPECT_FALSE(saved);
    EXPECT_EQ(errors, failure_line(store.path(), EISDIR));
    EXPECT_EQ(read_bytes(file()), old_bytes);
    EXPECT_EQ(store.load(), (MusicSettings{true, 4}));
}

TEST_F(StoreFolder, LoadWithoutAFileGivesTheDefaultAndCreatesNothing) {
    const fs::path folder = root() / APP_DIR_NAME;
    EXPECT_EQ(SettingsStore(folder / FILE_NAME).load(), music_settings::DEFAULT);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(names_in(root()).empty());
}

TEST_F(StoreFolder, LoadOfAFolderGivesTheDefault) {
    fs::create_directory(file());
    EXPECT_EQ(SettingsStore(file()).load(), music_settings::DEFAULT);
}

struct DamagedCase {
    const char* label;
    std::string bytes;
    MusicSettings expected;
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.label; }

class DamagedFile : public StoreFolder, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, LoadsFallbacksAndLeavesTheFileByteForByte) {
    const DamagedCase& c = GetParam();
    write_bytes(file(), c.bytes);
    const auto written_at = fs::last_write_time(file());
    const SettingsStore store(file());

    EXPECT_EQ(store.load(), c.expected);
    EXPECT_EQ(read_bytes(file()), c.bytes);
    EXPECT_EQ(fs::last_write_time(file()), written_at);
    EXPECT_EQ(names_in(root()), std::set<std::string>{FILE_NAME});

    // The next change replaces the damaged file with a valid one.
    ASSERT_TRUE(store.save(MusicSettings{false, 3}));
    EXPECT_EQ(store.load(), (MusicSettings{false, 3}));
}

std::string damaged_label(const ::testing::TestParamInfo<DamagedCase>& info) {
    return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    ::testing::Values(
        DamagedCase{"NotJson", "{not json", music_settings::DEFAULT},
        DamagedCase{"Empty", "", music_settings::DEFAULT},
        DamagedCase{"Truncated", "{\n  \"schema\": 1,\n  \"music_enabled\": false", music_settings::DEFAULT},
        DamagedCase{"TrailingText", "{\"music_enabled\": false} and more", music_settings::DEFAULT},
        DamagedCase{"Comment", "// mine\n{\"music_enabled\": false}", music_settings::DEFAULT},
        DamagedCase{"InvalidUtf8", "{\"music_enabled\": false, \"note\": \"\xff\xfe\"}",
                    music_settings::DEFAULT},
        DamagedCase{"DeeplyNested", std::string(100000, '[') + std::string(100000, ']'),
                    music_settings::DEFAULT},
        DamagedCase{"WrongShape", "[{\"music_enabled\": false, \"music_volume\": 3}]",
                    music_settings::DEFAULT},
        DamagedCase{"BadVolume", "{\"music_volume\": \"loud\", \"music_enabled\": false}",
                    MusicSettings{false, 8}},
        DamagedCase{"FutureSchema", "{\"schema\": 2, \"music_enabled\": false, \"music_volume\": 3}",
                    music_settings::DEFAULT}),
    damaged_label);

}  // namespace
}  // namespace ntk::settings_store
