#include "audio/settings_store.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/scoped_variable.hpp"

namespace ntk::settings_store {
namespace {
namespace fs = std::filesystem;
using music_settings::DEFAULT;
using ntk::testing::ScopedVariable;
// What the safe writer names a save's temporary file of settings.json.
const std::string TEMP_PREFIX = safe_file::temporary_prefix(FILE_NAME);

const std::string DEFAULT_FILE_TEXT =
    "{\n"
    "  \"schema\": 1,\n"
    "  \"music_enabled\": true,\n"
    "  \"music_volume\": 8\n"
    "}\n";

// ---- the file's text -------------------------------------------------------------

// The cases are file text, so integers, reals and booleans reach the reader exactly as
// a file delivers them.
struct TextCase {
    const char* json;
    MusicSettings expected;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.json;
}

class FromText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FromText, ReadsToleratingEveryBadField) {
    const TextCase& c = GetParam();
    EXPECT_EQ(from_text(c.json), c.expected) << c.json;
}

INSTANTIATE_TEST_SUITE_P(
    NotAnObject, FromText,
    ::testing::Values(TextCase{R"([{"music_enabled": false, "music_volume": 3}])", DEFAULT},
                      TextCase{R"("music_volume")", DEFAULT}, TextCase{"3", DEFAULT},
                      TextCase{"null", DEFAULT}, TextCase{"false", DEFAULT}));

INSTANTIATE_TEST_SUITE_P(
    Schema, FromText,
    ::testing::Values(
        TextCase{R"({"music_enabled": false, "music_volume": 3})", {false, 3}},
        TextCase{R"({"schema": 1, "music_enabled": false, "music_volume": 3})", {false, 3}},
        TextCase{R"({"schema": 1.0, "music_enabled": false, "music_volume": 3})", {false, 3}},
        TextCase{R"({"schema": 1e0, "music_enabled": false, "music_volume": 3})", {false, 3}},
        TextCase{R"({"schema": 2, "music_enabled": false, "music_volume": 3})", DEFAULT},
        TextCase{R"({"schema": true, "music_enabled": false, "music_volume": 3})", DEFAULT},
        TextCase{R"({"schema": "1", "music_enabled": false, "music_volume": 3})", DEFAULT},
        TextCase{R"({"schema": null, "music_enabled": false, "music_volume": 3})", DEFAULT},
        TextCase{R"({"schema": 1.5, "music_enabled": false, "music_volume": 3})", DEFAULT},
        TextCase{R"({"schema": -1, "music_enabled": false, "music_volume": 3})", DEFAULT},
        TextCase{R"({"schema": [1], "music_enabled": false, "music_volume": 3})", DEFAULT},
        // 2^32 + 1 and 2^64 - 1 must not wrap around to 1.
        TextCase{R"({"schema": 4294967297, "music_enabled": false, "music_volume": 3})", DEFAULT},
        TextCase{R"({"schema": 18446744073709551615, "music_enabled": false, "music_volume": 3})",
                 DEFAULT}));

INSTANTIATE_TEST_SUITE_P(
    Enabled, FromText,
    ::testing::Values(TextCase{R"({})", {true, 8}},
                      TextCase{R"({"music_enabled": false})", {false, 8}},
                      TextCase{R"({"music_enabled": 1, "music_volume": 3})", {true, 3}},
                      TextCase{R"({"music_enabled": 0, "music_volume": 3})", {true, 3}},
                      TextCase{R"({"music_enabled": "false", "music_volume": 3})", {true, 3}},
                      TextCase{R"({"music_enabled": null, "music_volume": 3})", {true, 3}}));

INSTANTIATE_TEST_SUITE_P(
    Volume, FromText,
    ::testing::Values(
        TextCase{R"({"music_volume": "loud", "music_enabled": false})", {false, 8}},
        TextCase{R"({"music_enabled": false, "music_volume": 1})", {false, 1}},
        TextCase{R"({"music_enabled": false, "music_volume": 10})", {false, 10}},
        TextCase{R"({"music_enabled": false, "music_volume": 0})", {false, 8}},
        TextCase{R"({"music_enabled": false, "music_volume": 11})", {false, 8}},
        TextCase{R"({"music_enabled": false, "music_volume": -3})", {false, 8}},
        TextCase{R"({"music_enabled": false, "music_volume": true})", {false, 8}},
        TextCase{R"({"music_enabled": false, "music_volume": 3.0})", {false, 8}},
        TextCase{R"({"music_enabled": false, "music_volume": 3e0})", {false, 8}},
        TextCase{R"({"music_enabled": false, "music_volume": "3"})", {false, 8}},
        TextCase{R"({"music_enabled": false, "music_volume": null})", {false, 8}},
        // 2^32 + 3 and 2^63 + 3 must not be cut down to 3.
        TextCase{R"({"music_enabled": false, "music_volume": 4294967299})", {false, 8}},
        TextCase{R"({"music_enabled": false, "music_volume": 9223372036854775811})", {false, 8}}));

INSTANTIATE_TEST_SUITE_P(
    OtherKeys, FromText,
    ::testing::Values(
        TextCase{R"({"volume": 3, "enabled": false, "extra": {"music_volume": 2}})", {true, 8}},
        TextCase{R"({"music_volume": 2, "theme": "dark", "music_enabled": false})", {false, 2}}));

// A fixed layout, so a player who edits the file by hand finds it as the game left it.
TEST(ToText, WritesTheThreeKeysInOrderWithIntegerNumbers) {
    EXPECT_EQ(to_text(DEFAULT), DEFAULT_FILE_TEXT);
    EXPECT_EQ(to_text(MusicSettings{false, 3}),
              "{\n  \"schema\": 1,\n  \"music_enabled\": false,\n  \"music_volume\": 3\n}\n");
}

TEST(ToText, EverySettingReadsBackEqual) {
    for (const bool enabled : {true, false}) {
        for (int volume = music_settings::VOLUME_MIN; volume <= music_settings::VOLUME_MAX;
             ++volume) {
            const MusicSettings settings{enabled, volume};
            SCOPED_TRACE(std::string(enabled ? "on" : "off") + " at " + std::to_string(volume));
            EXPECT_EQ(from_text(to_text(settings)), settings);
        }
    }
}

// ---- where the file lives ---------------------------------------------------------

struct PathCase {
    const char* label;
    Platform platform;
    Environment environment;
    const char* home;
    // Null: no path, since the rule needs a home folder and there is none.
    const char* expected;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

class SettingsPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SettingsPath, FollowsThePlatformRule) {
    const PathCase& c = GetParam();
    const std::optional<fs::path> path = settings_path(c.platform, c.environment, c.home);
    EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt,
              c.expected ? std::optional<std::string>(c.expected) : std::nullopt);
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

// Without a home folder (or with a relative one, which would put the file wherever the
// game was started) there is no path, unless the rule needs no home.
INSTANTIATE_TEST_SUITE_P(
    NoHome, SettingsPath,
    ::testing::Values(
        PathCase{"Linux", Platform::LINUX, {}, "", nullptr},
        PathCase{"RelativeHome", Platform::LINUX, {}, "nobody", nullptr},
        PathCase{"RelativeXdg", Platform::LINUX, {{"XDG_CONFIG_HOME", "config"}}, "", nullptr},
        PathCase{"AbsoluteXdg",
                 Platform::LINUX,
                 {{"XDG_CONFIG_HOME", "/cfg"}},
                 "",
                 "/cfg/NuvTelroKamder/settings.json"},
        PathCase{
            "Override", Platform::LINUX, {{ENV_OVERRIDE, "/x/rst"}}, "", "/x/rst/settings.json"},
        PathCase{"MacOs", Platform::MACOS, {}, "", nullptr},
        PathCase{"WindowsAppData",
                 Platform::WINDOWS,
                 {{"APPDATA", "C:/appdata"}},
                 "",
                 "C:/appdata/NuvTelroKamder/settings.json"},
        PathCase{"WindowsNoAppData", Platform::WINDOWS, {}, "", nullptr}),
    case_label);

// The game's own store: a file where there is a path for one, else the settings kept in
// memory for the run, said once.
TEST(PlayerStore, KeepsTheSettingsInMemoryAndSaysSoWhenThereIsNoHome) {
    const struct {
        const char* home;
        const char* file;  // null: in memory
    } cases[] = {{"/home/nobody", "/home/nobody/.config/NuvTelroKamder/settings.json"},
                 {"", nullptr},
                 {"nobody", nullptr}};
    for (const auto& c : cases) {
        std::ostringstream err;
        const SettingsStore store = player_store(Platform::LINUX, {}, c.home, err);
        EXPECT_EQ(store.is_in_memory(), c.file == nullptr) << c.home;
        if (c.file != nullptr) {
            EXPECT_EQ(store.path(), fs::path(c.file));
            EXPECT_EQ(err.str(), "");
        } else {
            EXPECT_EQ(err.str(),
                      "nuv-telro-kamder: no home folder to keep the music settings in, so they "
                      "last only until the game closes; NUV_TELRO_KAMDER_SETTINGS_DIR can name a "
                      "folder for them\n")
                << c.home;
        }
    }
}

// HOME when it names an absolute folder, else the password database's entry.
TEST(HomeFolder, FallsBackToThePasswordEntryWhenHomeIsUnsetOrRelative) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr) << "this test needs a password entry for its user";
    const fs::path from_passwd = entry->pw_dir;
    const struct {
        std::optional<std::string> home;
        fs::path expected;
    } cases[] = {{"/srv/player", "/srv/player"},
                 {std::nullopt, from_passwd},
                 {"", from_passwd},
                 {"player", from_passwd}};
    for (const auto& c : cases) {
        const ScopedVariable home("HOME", c.home);
        EXPECT_EQ(home_folder(), c.expected) << c.home.value_or("(unset)");
    }
}

TEST(SettingsPathOfTheProcess, ReadsTheOverrideFromTheEnvironment) {
    const ScopedVariable folder(ENV_OVERRIDE, "/x/rst");
    EXPECT_EQ(settings_path(), fs::path("/x/rst/settings.json"));
    EXPECT_EQ(player_store().path(), fs::path("/x/rst/settings.json"));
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

fs::perms mode_of(const fs::path& file) {
    return fs::status(file).permissions() & fs::perms::all;
}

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

// The folders it makes are the player's alone; one that was there keeps its mode.
TEST_F(StoreFolder, SaveCreatesEveryMissingFolderPrivately) {
    fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const SettingsStore store(root() / "a" / "b" / APP_DIR_NAME / FILE_NAME);
    EXPECT_TRUE(store.save(MusicSettings{true, 2}));
    EXPECT_EQ(SettingsStore(store.path()).load(), (MusicSettings{true, 2}));
    for (const fs::path& made :
         {root() / "a", root() / "a" / "b", root() / "a" / "b" / APP_DIR_NAME}) {
        EXPECT_EQ(mode_of(made), fs::perms::owner_all) << made;
    }
    EXPECT_EQ(mode_of(root()),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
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

// The process has no file descriptor left, so the temporary file cannot be opened.
TEST_F(StoreFolder, ATemporaryFileThatCannotBeOpenedLeavesTheOldFileAsItWas) {
    const SettingsStore store(file());
    ASSERT_TRUE(store.save(MusicSettings{true, 4}));
    const std::string old_bytes = read_bytes(file());

    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    // The lowest free descriptor, found without relying on standard input being open.
    const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    // The undefined-behaviour sanitizer checks a stream's type through a pipe of its own
    // the first time it meets it, and with no descriptor left would take std::cerr for a
    // broken object: it meets the types here, while descriptors are free.
    std::ostream same_type_as_cerr(nullptr);
    same_type_as_cerr << "" << std::string() << '\n';
    ::testing::internal::CaptureStderr();
    rlimit none_left = limits;
    none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none_left), 0);
    const bool saved = store.save(MusicSettings{false, 3});
    ::setrlimit(RLIMIT_NOFILE, &limits);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(saved);
    EXPECT_EQ(errors, failure_line(store.path(), EMFILE));
    EXPECT_EQ(read_bytes(file()), old_bytes);
    EXPECT_EQ(store.load(), (MusicSettings{true, 4}));
    EXPECT_EQ(names_in(root()), std::set<std::string>{FILE_NAME});
}

// Whatever stands under the name a save might pick is never opened: the temporary file is
// made new. A link planted under the name earlier versions used (the process id, which
// another copy of the game in a separate container can share) is neither written
// through nor renamed over the preference file.
TEST_F(StoreFolder, SaveNeverWritesThroughAFileItDidNotCreate) {
    const fs::path victim = root() / "elsewhere" / "notes.txt";
    fs::create_directories(victim.parent_path());
    write_bytes(victim, "mine\n");
    const fs::path planted = root() / (TEMP_PREFIX + std::to_string(::getpid()));
    fs::create_symlink(victim, planted);

    ASSERT_TRUE(SettingsStore(file()).save(MusicSettings{false, 3}));
    EXPECT_EQ(read_bytes(victim), "mine\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
    EXPECT_EQ(SettingsStore(file()).load(), (MusicSettings{false, 3}));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(planted)));
}

// Temporary files left by saves that died (the process ids of earlier versions, random
// suffixes now) go with the next save in the folder; one a live save holds, and files
// that are not ours, stay.
TEST_F(StoreFolder, SaveRemovesAbandonedTemporaryFilesOnly) {
    const std::string prefix = TEMP_PREFIX;
    const std::set<std::string> abandoned = {prefix + "4242", prefix + "Q7xk2Lm9Pz0a"};
    const std::set<std::string> kept = {prefix + "HeldByASave01", prefix + "notes.txt",
                                        prefix + "Link", "settings.json.bak", FILE_NAME};
    for (const std::string& name : abandoned) {
        write_bytes(root() / name, "{\"schema\": 1, \"music_en");
    }
    for (const std::string& name : kept) {
        write_bytes(root() / name, "kept");
    }
    fs::remove(root() / (prefix + "Link"));
    fs::create_symlink(FILE_NAME, root() / (prefix + "Link"));
    // Another copy of the game part way through its save holds its file locked.
    const int held = ::open((root() / (prefix + "HeldByASave01")).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(SettingsStore(file()).save(MusicSettings{false, 3}));
    ::close(held);
    EXPECT_EQ(names_in(root()), kept);
    EXPECT_EQ(SettingsStore(file()).load(), (MusicSettings{false, 3}));
}

// ---- a preference file kept elsewhere, or private ----------------------------------

// Where the store's path leads, and what must hold of the file a save writes.
struct KeptFile {
    fs::path store_path;
    fs::path written;               // the file the save must write (the link's end)
    std::optional<fs::perms> mode;  // the mode it must keep; none for a first save
};

struct KeptCase {
    const char* label;
    std::function<KeptFile(const fs::path& root)> prepare;
};

void PrintTo(const KeptCase& c, std::ostream* out) {
    *out << c.label;
}

KeptFile existing_file(const fs::path& file, fs::perms mode) {
    fs::create_directories(file.parent_path());
    write_bytes(file, DEFAULT_FILE_TEXT);
    fs::permissions(file, mode);
    return {{}, file, mode};
}

fs::path config_file(const fs::path& root) {
    fs::create_directories(root / "config");
    return root / "config" / FILE_NAME;
}

const fs::perms PRIVATE = fs::perms::owner_read | fs::perms::owner_write;
const fs::perms SHARED_READ = PRIVATE | fs::perms::group_read;

// The preference file's path is a relative link into a folder of dotfiles, where a second
// relative link leads two folders further down. Each is relative to its own folder: read
// from the first link's folder, the second would name a file that is not there.
KeptFile chain_of_relative_links(const fs::path& root) {
    KeptFile kept = existing_file(root / "dotfiles" / "store" / "deep" / FILE_NAME, PRIVATE);
    fs::create_symlink(fs::path("store") / "deep" / FILE_NAME, root / "dotfiles" / "link.json");
    kept.store_path = config_file(root);
    fs::create_symlink("../dotfiles/link.json", kept.store_path);
    return kept;
}

class SaveThrough : public StoreFolder, public ::testing::WithParamInterface<KeptCase> {};

// A link stays a link and the file it leads to gets the setting, with its mode kept, and
// no temporary file is left in either folder.
TEST_P(SaveThrough, KeepsLinksAndModes) {
    KeptFile kept = GetParam().prepare(root());
    const bool is_link = fs::is_symlink(fs::symlink_status(kept.store_path));
    const fs::path link_value = is_link ? fs::read_symlink(kept.store_path) : fs::path();
    const std::set<std::string> around_link = names_in(kept.store_path.parent_path());

    const SettingsStore store(kept.store_path);
    bool saved = false;
    EXPECT_EQ(save_capturing_errors(store, MusicSettings{false, 3}, saved), "");
    ASSERT_TRUE(saved);

    EXPECT_EQ(fs::is_symlink(fs::symlink_status(kept.store_path)), is_link);
    if (is_link) {
        EXPECT_EQ(fs::read_symlink(kept.store_path), link_value);
    }
    EXPECT_EQ(read_bytes(kept.written),
              "{\n  \"schema\": 1,\n  \"music_enabled\": false,\n  \"music_volume\": 3\n}\n");
    if (kept.mode) {
        EXPECT_EQ(mode_of(kept.written), *kept.mode);
    }
    EXPECT_EQ(store.load(), (MusicSettings{false, 3}));
    EXPECT_EQ(names_in(kept.store_path.parent_path()), around_link);
    EXPECT_EQ(names_in(kept.written.parent_path()).count(kept.written.filename().string()), 1u);
    for (const std::string& name : names_in(kept.written.parent_path())) {
        EXPECT_FALSE(name.starts_with(TEMP_PREFIX)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveThrough,
    ::testing::Values(
        KeptCase{"PrivateFile",
                 [](const fs::path& root) {
                     KeptFile kept = existing_file(config_file(root), PRIVATE);
                     kept.store_path = kept.written;
                     return kept;
                 }},
        KeptCase{"RelativeLinkIntoDotfiles",
                 [](const fs::path& root) {
                     KeptFile kept = existing_file(root / "dotfiles" / "game.json", PRIVATE);
                     kept.store_path = config_file(root);
                     fs::create_symlink("../dotfiles/game.json", kept.store_path);
                     return kept;
                 }},
        KeptCase{"AbsoluteLink",
                 [](const fs::path& root) {
                     KeptFile kept = existing_file(root / "dotfiles" / FILE_NAME, SHARED_READ);
                     kept.store_path = config_file(root);
                     fs::create_symlink(kept.written, kept.store_path);
                     return kept;
                 }},
        KeptCase{"ChainOfLinks",
                 [](const fs::path& root) {
                     KeptFile kept = existing_file(root / "dotfiles" / "a" / FILE_NAME, PRIVATE);
                     fs::create_symlink("a", root / "dotfiles" / "current");
                     fs::create_symlink(root / "dotfiles" / "current" / FILE_NAME, root / "hop");
                     kept.store_path = config_file(root);
                     fs::create_symlink("../hop", kept.store_path);
                     return kept;
                 }},
        KeptCase{"RelativeLinkToARelativeLinkElsewhere", chain_of_relative_links},
        KeptCase{"LinkToAFileNotMadeYet",
                 [](const fs::path& root) {
                     fs::create_directories(root / "dotfiles");
                     KeptFile kept{config_file(root), root / "dotfiles" / FILE_NAME, std::nullopt};
                     fs::create_symlink(kept.written, kept.store_path);
                     return kept;
                 }}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.label); });

// What a save killed part way leaves is cleared by the next save beside the file it
// writes, where the links lead; a folder a link merely passes through may hold another
// copy's files of the same name, and they stay.
TEST_F(StoreFolder, LeftoversAreClearedBesideTheFileTheLinksLeadToAndNowhereElse) {
    const KeptFile kept = chain_of_relative_links(root());
    const fs::path link_folders[] = {kept.store_path.parent_path(), root() / "dotfiles"};
    const std::string leftover = std::string(TEMP_PREFIX) + "KilledSave01";
    for (const fs::path& folder : link_folders) {
        write_bytes(folder / leftover, "{\"schema\": 1, \"music_en");
    }
    write_bytes(kept.written.parent_path() / leftover, "{\"schema\": 1, \"music_en");

    ASSERT_TRUE(SettingsStore(kept.store_path).save(MusicSettings{false, 3}));
    EXPECT_FALSE(fs::exists(kept.written.parent_path() / leftover));
    for (const fs::path& folder : link_folders) {
        EXPECT_TRUE(fs::exists(folder / leftover)) << folder;
    }
    EXPECT_EQ(names_in(kept.written.parent_path()), std::set<std::string>{FILE_NAME});
    EXPECT_EQ(SettingsStore(kept.store_path).load(), (MusicSettings{false, 3}));
}

// A save never puts its file in the place of a pipe, a device or a socket, here or where
// a link leads: through a link to /dev/zero it would take /dev/zero.
TEST_F(StoreFolder, SaveRefusesToReplaceWhatIsNotARegularFile) {
    const fs::path pipe = root() / "elsewhere" / "pipe";
    fs::create_directories(pipe.parent_path());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const bool through_a_link : {false, true}) {
        const fs::path path = through_a_link ? file() : pipe;
        if (through_a_link) {
            fs::create_symlink(pipe, file());
        }
        const SettingsStore store(path);
        bool saved = true;
        EXPECT_EQ(save_capturing_errors(store, MusicSettings{false, 3}, saved),
                  "nuv-telro-kamder: could not save music settings to " + path.string() +
                      ": not a regular file\n");
        EXPECT_FALSE(saved);
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
        EXPECT_EQ(names_in(pipe.parent_path()), std::set<std::string>{"pipe"});
    }
}

TEST_F(StoreFolder, ALoopOfLinksFailsWithOneLine) {
    fs::create_symlink(FILE_NAME, file());
    const SettingsStore store(file());
    bool saved = true;
    EXPECT_EQ(save_capturing_errors(store, MusicSettings{false, 3}, saved),
              failure_line(file(), ELOOP));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file())));
}

TEST_F(StoreFolder, LoadWithoutAFileGivesTheDefaultAndCreatesNothing) {
    const fs::path folder = root() / APP_DIR_NAME;
    EXPECT_EQ(SettingsStore(folder / FILE_NAME).load(), music_settings::DEFAULT);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(names_in(root()).empty());
}

// Only a regular file of at most MAX_FILE_BYTES is read: a pipe would hold up the start
// for ever, and a device or a huge file fill the memory before the window opens.
struct NotASettingsFile {
    const char* label;
    std::function<void(const fs::path& file)> make;
    const char* reason;
};

void PrintTo(const NotASettingsFile& c, std::ostream* out) {
    *out << c.label;
}

class NotAFile : public StoreFolder, public ::testing::WithParamInterface<NotASettingsFile> {};

TEST_P(NotAFile, GivesTheDefaultWithOneLineAndIsLeftAsItWas) {
    GetParam().make(file());
    const fs::file_type type = fs::symlink_status(file()).type();
    const bool regular = fs::is_regular_file(fs::symlink_status(file()));
    const std::string bytes = regular ? read_bytes(file()) : "";

    ::testing::internal::CaptureStderr();
    const MusicSettings loaded = SettingsStore(file()).load();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "nuv-telro-kamder: ignoring the music settings in " + file().string() + " (" +
                  GetParam().reason + "); the defaults apply\n");
    EXPECT_EQ(loaded, music_settings::DEFAULT);
    EXPECT_EQ(fs::symlink_status(file()).type(), type);
    if (regular) {
        EXPECT_EQ(read_bytes(file()), bytes);
    }
}

// A valid document padded with spaces to `size` bytes.
std::string padded_document(std::size_t size) {
    std::string text = "{\"music_enabled\": false, \"music_volume\": 3}";
    text.resize(size, ' ');
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotAFile,
    ::testing::Values(
        NotASettingsFile{
            "OneBytePastTheLimit",
            [](const fs::path& file) { write_bytes(file, padded_document(MAX_FILE_BYTES + 1)); },
            "larger than 65536 bytes"},
        NotASettingsFile{"Pipe",
                         [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
                         "not a regular file"},
        NotASettingsFile{"Folder", [](const fs::path& file) { fs::create_directory(file); },
                         "not a regular file"},
        NotASettingsFile{"LinkToAnEndlessDevice",
                         [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
                         "not a regular file"}),
    [](const ::testing::TestParamInfo<NotASettingsFile>& info) {
        return std::string(info.param.label);
    });

// A file larger by nature than a preference file reads up to a cap of its own, which
// leaves the preference files' cap as it is.
TEST_F(StoreFolder, AReadUpToACapOfItsOwnTakesALargerFileAndStillRefusesOnePastIt) {
    constexpr std::size_t OWN_CAP = 4 * MAX_FILE_BYTES;
    struct Case {
        std::size_t size;
        std::size_t cap;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {MAX_FILE_BYTES + 1, OWN_CAP, std::nullopt},
        {OWN_CAP, OWN_CAP, std::nullopt},
        {OWN_CAP + 1, OWN_CAP, "larger than " + std::to_string(OWN_CAP) + " bytes"},
        {MAX_FILE_BYTES + 1, MAX_FILE_BYTES, "larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, cap " + std::to_string(c.cap));
        write_bytes(file(), padded_document(c.size));
        const safe_file::Reading reading = safe_file::read(file(), c.cap);
        EXPECT_EQ(reading.refusal, c.refusal);
        EXPECT_EQ(reading.text.has_value(), !c.refusal.has_value());
        if (reading.text) {
            EXPECT_EQ(reading.text->size(), c.size);
        }
    }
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
        DamagedCase{"Truncated", "{\n  \"schema\": 1,\n  \"music_enabled\": false",
                    music_settings::DEFAULT},
        DamagedCase{"TrailingText", "{\"music_enabled\": false} and more", music_settings::DEFAULT},
        DamagedCase{"Comment", "// mine\n{\"music_enabled\": false}", music_settings::DEFAULT},
        DamagedCase{"InvalidUtf8", "{\"music_enabled\": false, \"note\": \"\xff\xfe\"}",
                    music_settings::DEFAULT},
        // As deep as a file within the size limit can nest.
        DamagedCase{"DeeplyNested",
                    std::string(MAX_FILE_BYTES / 2, '[') + std::string(MAX_FILE_BYTES / 2, ']'),
                    music_settings::DEFAULT},
        DamagedCase{"FillsTheSizeLimit", padded_document(MAX_FILE_BYTES), MusicSettings{false, 3}},
        DamagedCase{"WrongShape", "[{\"music_enabled\": false, \"music_volume\": 3}]",
                    music_settings::DEFAULT},
        DamagedCase{"BadVolume", "{\"music_volume\": \"loud\", \"music_enabled\": false}",
                    MusicSettings{false, 8}},
        DamagedCase{"FutureSchema",
                    "{\"schema\": 2, \"music_enabled\": false, \"music_volume\": 3}",
                    music_settings::DEFAULT}),
    damaged_label);

}  // namespace
}  // namespace ntk::settings_store
