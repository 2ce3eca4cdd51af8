// The preference file under hostile storage: saves that the system refuses, a save cut
// short by a crash, and two copies of the game saving at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.hpp"
#include "audio/music_tiers.hpp"
#include "audio/settings_store.hpp"
#include "shell/app.hpp"
#include "tests/reliability/child_process.hpp"
#include "tests/support/key_events.hpp"

namespace ntk::reliability {
namespace {

namespace fs = std::filesystem;
using music_settings::MusicSettings;
using settings_store::SettingsStore;

constexpr MusicSettings FIRST{false, 3};
constexpr MusicSettings SECOND{true, 10};
constexpr MusicSettings SAVED_BEFORE{true, 5};

// Child exit statuses.
constexpr int CHILD_OK = 0;
constexpr int CHILD_SETTING_LOST = 1;
constexpr int CHILD_CANNOT_DROP_PRIVILEGES = 77;
constexpr int CHILD_CANNOT_LIMIT_FILE_SIZE = 78;

// The exact bytes a save writes for the settings, as the store itself writes them.
std::string payload(const MusicSettings& settings) {
    TempFolder scratch;
    const SettingsStore store(scratch.path() / settings_store::FILE_NAME);
    EXPECT_TRUE(store.save(settings));
    return read_bytes(store.path());
}

std::vector<fs::path> leftover_temporaries(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().starts_with(std::string(settings_store::FILE_NAME) +
                                                         ".tmp-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// ---- Saves the system refuses ------------------------------------------------------

// What a case prepares: the store's path, the file whose bytes must survive, and what
// the child does just before the save (dropping privileges, planting a link).
struct Refusal {
    fs::path store_path;
    fs::path watched;
    std::function<int()> before_save = [] { return CHILD_OK; };
    // What the start says about the file it could not read, before the save's line.
    std::string load_line = "";
};

struct RefusalCase {
    std::string name;
    std::function<Refusal(const fs::path& root)> prepare;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

fs::path with_old_file(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path file = folder / settings_store::FILE_NAME;
    write_bytes(file, payload(SAVED_BEFORE));
    return file;
}

// The tracks the child's silent player checks, copied into the test's own folder and
// readable by anyone: a child that has become another user may not reach the build's
// folder (a checkout inside a folder only its owner may enter).
std::vector<fs::path> tracks_readable_by_all(const fs::path& folder) {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    std::vector<fs::path> copies;
    for (const fs::path& track : music_tiers::track_paths()) {
        const fs::path copy = folder / track.filename();
        fs::copy_file(track, copy);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
        copies.push_back(copy);
    }
    return copies;
}

// Permission bits do not stop root, so a root test drops to an unprivileged user first.
int become_unprivileged() {
    if (::geteuid() != 0) {
        return CHILD_OK;
    }
    constexpr uid_t NOBODY = 65534;
    return ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0 && ::geteuid() == NOBODY
               ? CHILD_OK
               : CHILD_CANNOT_DROP_PRIVILEGES;
}

const std::vector<RefusalCase>& refusal_cases() {
    static const std::vector<RefusalCase> cases = {
        {"a regular file stands where the folder should be",
         [](const fs::path& root) {
             const fs::path blocker = root / "NuvTelroKamder";
             write_bytes(blocker, "I am a file, not a folder\n");
             return Refusal{blocker / settings_store::FILE_NAME, blocker};
         }},
        {"the folder is read-only",
         [](const fs::path& root) {
             const fs::path folder = root / "NuvTelroKamder";
             const fs::path file = with_old_file(folder);
             fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec |
                                       fs::perms::group_exec);
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
             return Refusal{file, file, become_unprivileged};
         }},
        {"the device refuses writes",
         [](const fs::path& root) {
             const fs::path file = with_old_file(root / "NuvTelroKamder");
             // A file size limit of a few bytes refuses the temporary file's writes part
             // way through, as a full device would (the limit's signal is ignored, so
             // the write fails instead).
             return Refusal{file, file, [] {
                                ::signal(SIGXFSZ, SIG_IGN);
                                const rlimit few_bytes{8, 8};
                                return ::setrlimit(RLIMIT_FSIZE, &few_bytes) == 0
                                           ? CHILD_OK
                                           : CHILD_CANNOT_LIMIT_FILE_SIZE;
                            }};
         }},
        {"a folder stands where the file should be",
         [](const fs::path& root) {
             const fs::path folder = root / "NuvTelroKamder";
             const fs::path in_the_way = folder / settings_store::FILE_NAME;
             fs::create_directories(in_the_way);
             write_bytes(in_the_way / "keep.txt", "kept\n");
             return Refusal{in_the_way, in_the_way / "keep.txt", [] { return CHILD_OK; },
                            "nuv-telro-kamder: ignoring the music settings in " +
                                in_the_way.string() +
                                " (not a regular file); the defaults apply\n"};
         }},
        {"the folder cannot be created",
         [](const fs::path&) {
             // /proc takes no new folders, whoever asks.
             return Refusal{fs::path("/proc/ntk-reliability") / settings_store::FILE_NAME, {}};
         }},
    };
    return cases;
}

class RefusedSave : public ::testing::TestWithParam<RefusalCase> {};

// The music key is pressed on the title screen: the save fails, and the game must still
// hear the change, print exactly one line, and leave every byte on disk as it was.
TEST_P(RefusedSave, KeepsTheOldFilePrintsOneLineAndTheSettingStands) {
    TempFolder root;
    std::vector<fs::path> tracks = tracks_readable_by_all(root.path() / "music");
    const Refusal refusal = GetParam().prepare(root.path());
    const std::string before = refusal.watched.empty() ? "" : read_bytes(refusal.watched);

    const ForkedRun run = run_forked([&] {
        if (const int status = refusal.before_save(); status != CHILD_OK) {
            return status;
        }
        app::EngineOptions options;
        options.seed = 1;
        options.store = SettingsStore(refusal.store_path);
        options.player = std::make_unique<audio::MusicPlayer>(
            1, std::make_unique<audio::SilentBackend>(), std::move(tracks));
        app::Engine engine(std::move(options));
        const MusicSettings loaded = engine.controls().settings();
        const SDL_Event music_key = ntk::testing::key_down(SDLK_m);
        const input::PressedKeys pressed{SDLK_m};
        engine.step(16.0, std::span<const SDL_Event>(&music_key, 1), &pressed);
        const bool stands = engine.controls().settings().enabled == !loaded.enabled &&
                            engine.player().output_gain() ==
                                music_settings::effective_gain(engine.controls().settings());
        return stands ? CHILD_OK : CHILD_SETTING_LOST;
    });
    if (run.status == CHILD_CANNOT_DROP_PRIVILEGES) {
        GTEST_SKIP() << "running as root without the right to become another user, so no "
                        "folder can be made read-only to this process";
    }
    ASSERT_EQ(run.status, CHILD_OK) << "the setting did not take effect; stderr: " << run.err;
    const std::string line_start = refusal.load_line +
                                   "nuv-telro-kamder: could not save music settings to " +
                                   refusal.store_path.string() + ": ";
    EXPECT_EQ(run.err.rfind(line_start, 0), 0u) << run.err;
    EXPECT_GT(run.err.size(), line_start.size() + 1) << "the system's reason is missing";
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'),
              std::count(line_start.begin(), line_start.end(), '\n') + 1)
        << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    if (!refusal.watched.empty()) {
        EXPECT_EQ(read_bytes(refusal.watched), before);
        EXPECT_TRUE(leftover_temporaries(refusal.store_path.parent_path()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedSave, ::testing::ValuesIn(refusal_cases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             std::string name;
                             for (const char c : info.param.name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// ---- Saves the system takes without a sync of their folder -------------------------

struct UnsyncedCase {
    std::string name;
    // The folder the player may write in and enter but not list; the store's file goes
    // in `store_folder`, which is that folder or one the save makes inside it.
    std::string store_folder;
};

void PrintTo(const UnsyncedCase& c, std::ostream* out) { *out << c.name; }

class UnreadableFolder : public ::testing::TestWithParam<UnsyncedCase> {};

// A folder that may not be read cannot be opened to be forced to the device, so a save
// there gives up only its guarantee against a power cut: the file is in place, and the
// game says nothing of a failure it did not have.
TEST_P(UnreadableFolder, TheSaveTakesPlaceAndNoFailureIsReported) {
    TempFolder root;
    const fs::path write_only = root.path() / "write-only";
    fs::create_directory(write_only);
    const fs::path file = root.path() / GetParam().store_folder / settings_store::FILE_NAME;
    if (file.parent_path() == write_only) {
        write_bytes(file, payload(SAVED_BEFORE));
    }
    const fs::perms write_and_enter = fs::perms::owner_write | fs::perms::owner_exec |
                                      fs::perms::group_write | fs::perms::group_exec |
                                      fs::perms::others_write | fs::perms::others_exec;
    fs::permissions(write_only, write_and_enter);
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec |
                                     fs::perms::others_exec);

    const ForkedRun run = run_forked([&] {
        if (const int status = become_unprivileged(); status != CHILD_OK) {
            return status;
        }
        return SettingsStore(file).save(FIRST) ? CHILD_OK : CHILD_SETTING_LOST;
    });
    if (run.status == CHILD_CANNOT_DROP_PRIVILEGES) {
        GTEST_SKIP() << "running as root without the right to become another user, so no "
                        "folder can be made unreadable to this process";
    }
    EXPECT_EQ(run.status, CHILD_OK) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_bytes(file), payload(FIRST));
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableFolder,
                         ::testing::Values(UnsyncedCase{"its_own_folder", "write-only"},
                                           UnsyncedCase{"the_folder_it_makes_its_folder_in",
                                                        "write-only/NuvTelroKamder"}),
                         [](const ::testing::TestParamInfo<UnsyncedCase>& info) {
                             return info.param.name;
                         });

// ---- A save cut short ------------------------------------------------------------

// Temporary files left by earlier processes that died before their rename, one of them
// under this process's own id: they never reach a load, and the next save replaces the
// file as usual.
TEST(InterruptedSave, LeftoverTemporaryFilesBreakNeitherLoadNorSave) {
    TempFolder root;
    const fs::path file = with_old_file(root.path());
    const std::string half = payload(FIRST).substr(0, 20);
    for (const std::string& pid : {std::string("999999"), std::to_string(::getpid())}) {
        write_bytes(root.path() / (std::string(settings_store::FILE_NAME) + ".tmp-" + pid), half);
    }
    const SettingsStore store(file);
    EXPECT_EQ(store.load(), SAVED_BEFORE);
    ASSERT_TRUE(store.save(SECOND));
    EXPECT_EQ(read_bytes(file), payload(SECOND));
    EXPECT_EQ(store.load(), SECOND);
}

// A process killed at random moments while saving over and over: every time, the file
// is one of the complete documents, and the next process loads and saves normally.
TEST(InterruptedSave, AProcessKilledMidSaveLeavesOneWholeDocument) {
    TempFolder root;
    const fs::path file = root.path() / settings_store::FILE_NAME;
    const std::string first = payload(FIRST);
    const std::string second = payload(SECOND);
    write_bytes(file, first);
    std::mt19937_64 random(9);
    constexpr int KILLS = 25;
    for (int kill = 0; kill < KILLS; ++kill) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const SettingsStore store(file);
            for (std::int64_t i = 0;; ++i) {
                store.save(i % 2 == 0 ? SECOND : FIRST);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<int>(200, 20'000)(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string bytes = read_bytes(file);
        ASSERT_TRUE(bytes == first || bytes == second) << "after kill " << kill << ": " << bytes;
    }
    const SettingsStore store(file);
    const MusicSettings loaded = store.load();
    EXPECT_TRUE(loaded == FIRST || loaded == SECOND);
    ASSERT_TRUE(store.save(SAVED_BEFORE));
    EXPECT_EQ(store.load(), SAVED_BEFORE);
}

// ---- Two copies of the game --------------------------------------------------------

// Two processes save different settings as fast as they can while a third reads: every
// read, and the file at the end, is one of the two documents whole, and neither copy
// leaves its temporary file behind.
TEST(ConcurrentSaves, TheFileIsAlwaysOneOfTheTwoDocuments) {
    TempFolder root;
    const fs::path file = root.path() / settings_store::FILE_NAME;
    const std::string first = payload(FIRST);
    const std::string second = payload(SECOND);
    write_bytes(file, first);
    constexpr int SAVES = 400;
    std::vector<pid_t> savers;
    for (const MusicSettings settings : {FIRST, SECOND}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const SettingsStore store(file);
            bool all_saved = true;
            for (int i = 0; i < SAVES; ++i) {
                all_saved = store.save(settings) && all_saved;
            }
            ::_exit(all_saved ? 0 : 1);
        }
        savers.push_back(pid);
    }
    std::map<pid_t, int> statuses;
    const auto running = [&] {
        for (const pid_t pid : savers) {
            int status = 0;
            if (!statuses.contains(pid) && ::waitpid(pid, &status, WNOHANG) == pid) {
                statuses[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return statuses.size() < savers.size();
    };
    int reads = 0;
    int torn = 0;
    while (running()) {
        const std::string bytes = read_bytes(file);
        ++reads;
        torn += bytes == first || bytes == second ? 0 : 1;
    }
    for (const auto& [pid, status] : statuses) {
        EXPECT_EQ(status, 0) << "a copy failed to save";
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    const std::string last = read_bytes(file);
    EXPECT_TRUE(last == first || last == second) << last;
    EXPECT_TRUE(leftover_temporaries(root.path()).empty());
}

}  // namespace
}  // namespace ntk::reliability
