/*
 * Tests the records at three levels: ranking runs in a table in memory, turning a table into text
 * and back, and keeping it in one file through RecordsStore. The file tests build on the text
 * ones, using to_text to make a valid file, damage it or measure it. They then compare what a
 * store loads, what is printed on standard error and the bytes left on disk. Each RecordsFile test
 * has a folder of its own, so counting its entries shows whether a save left anything beside the
 * file.
 */
#include "audio/records_store.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/safe_file.hpp"
#include "tests/support/temp_folder.hpp"

namespace ntk::records_store {
namespace {

namespace fs = std::filesystem;
using run::Mode;

// Fields not set here keep the defaults of Record, so two calls with the same arguments make equal
// records.
Record sprint(std::int64_t ticks, std::string date = "2026-12-18") {
    Record record;
    record.mode = Mode::SPRINT;
    record.ticks = ticks;
    record.date = std::move(date);
    return record;
}

Record scored(Mode mode, std::int64_t score, std::string date = "2026-12-18") {
    Record record;
    record.mode = mode;
    record.score = score;
    record.date = std::move(date);
    return record;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(RecordsTable, EachModeKeepsItsTenBestInOrderAndSaysWhereARunEnters) {
    Table table;
    // Entered out of order, so the order checked below has to come from the ranking and not from
    // the order of entry.
    for (const std::int64_t ticks : {3000, 2000, 4000}) {
        ASSERT_TRUE(enter(table, sprint(ticks)));
    }
    EXPECT_EQ(enter(table, scored(Mode::ULTRA, 500)), 1u);  // another mode's table
    EXPECT_EQ(enter(table, sprint(2500)), 2u);              // the sprint by its time
    EXPECT_EQ(enter(table, scored(Mode::ULTRA, 900)), 1u);  // the ultra by its score
    EXPECT_EQ(enter(table, scored(Mode::MARATHON, 10)), 1u);
    std::vector<std::int64_t> times;
    for (const Record& record : of_mode(table, Mode::SPRINT)) {
        times.push_back(record.ticks);
    }
    EXPECT_EQ(times, (std::vector<std::int64_t>{2000, 2500, 3000, 4000}));

    // An equal time ranks below the one already there.
    Record equal = sprint(2500, "2027-01-01");
    EXPECT_EQ(enter(table, equal), 3u);
    // The date tells the new 2500 from the old one: ranks count from 1, so rank 3 is index 2,
    // after 2000 and the first 2500.
    EXPECT_EQ(of_mode(table, Mode::SPRINT)[2], equal);

    // Five sprints are in by now, so with ten places this adds 5000 to 5004, each slower than all
    // before it.
    for (std::int64_t ticks = 5000; of_mode(table, Mode::SPRINT).size() < RECORDS_PER_MODE;
         ++ticks) {
        ASSERT_TRUE(enter(table, sprint(ticks)));
    }
    const Table full = table;
    // Slower than the tenth, or level with it: the table is left as it was.
    EXPECT_EQ(enter(table, sprint(of_mode(table, Mode::SPRINT).back().ticks)), std::nullopt);
    EXPECT_EQ(enter(table, sprint(100000)), std::nullopt);
    EXPECT_EQ(table, full);
    // Faster: it enters and the tenth leaves; the other modes keep theirs.
    const Record tenth = of_mode(table, Mode::SPRINT).back();
    EXPECT_EQ(enter(table, sprint(1)), 1u);
    const std::vector<Record> sprints = of_mode(table, Mode::SPRINT);
    EXPECT_EQ(sprints.size(), RECORDS_PER_MODE);
    EXPECT_EQ(std::find(sprints.begin(), sprints.end(), tenth), sprints.end());
    EXPECT_EQ(of_mode(table, Mode::ULTRA).size(), 2u);
    EXPECT_EQ(of_mode(table, Mode::MARATHON).size(), 1u);
    // Each mode's best, as the title shows it.
    EXPECT_EQ(best(table, Mode::SPRINT), sprint(1).result());
    EXPECT_EQ(best(table, Mode::ULTRA), scored(Mode::ULTRA, 900).result());
    EXPECT_EQ(best(Table{}, Mode::MARATHON), std::nullopt);
}

TEST(RecordsText, ARecordComesBackWithEverythingThatReplaysIt) {
    Record record = sprint(2345);
    record.score = 1200;
    record.lines = 41;
    record.pieces = 104;
    record.level = 5;
    record.start_level = 5;
    // This is 2^64 - 59: too large for a signed 64-bit number, and a double would round it to
    // 2^64.
    record.seed = 18'446'744'073'709'551'557ULL;  // the whole 64 bits survive
    record.options = "{\"schema\":1,\"mode\":\"SPRINT\"}";
    record.frames = {"17 +Return", "17 -Return", "17*3", "17 +Left"};
    const Table table = {record, scored(Mode::ULTRA, 7)};
    const Parsed parsed = from_text(to_text(table));
    ASSERT_TRUE(parsed.table) << parsed.problem;
    EXPECT_EQ(*parsed.table, table);
}

class RecordsFile : public ::testing::Test {
  protected:
    fs::path file() const { return folder_.path() / FILE_NAME; }
    ntk::testing::TempFolder folder_;
};

TEST_F(RecordsFile, ADamagedFileGivesAnEmptyTableWithOneLineAndIsLeftAsItWas) {
    const Record good = sprint(2000);
    const std::string valid = to_text({good});
    std::string wrong_mode = valid;
    wrong_mode.replace(wrong_mode.find("SPRINT"), 6, "SPRONT");
    std::string negative = valid;
    // Like the mode above, this keeps the length and stays valid JSON, so it is the value that is
    // refused and not the syntax.
    negative.replace(negative.find("2000"), 4, "-200");
    struct Case {
        const char* label;
        std::string text;
        const char* reason;
    };
    // The reasons come from different depths: text that does not parse, a schema that does not
    // match, and a field of a single record.
    const Case cases[] = {
        {"cut short", valid.substr(0, valid.size() / 2), "not JSON"},
        {"another schema", "{\"schema\":2,\"records\":[]}", "not schema 1"},
        {"a mode it does not know", wrong_mode,
         "a record's mode is none of MARATHON, SPRINT and ULTRA"},
        {"a negative time", negative, "a record's 'ticks' is not a whole number"},
        {"a record without its frames", "{\"schema\":1,\"records\":[{\"mode\":\"SPRINT\"}]}",
         "a record has no 'ticks'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write_bytes(file(), c.text);
        ::testing::internal::CaptureStderr();
        RecordsStore store(file());
        EXPECT_EQ(store.load(), Table{});
        // The run played next is kept in memory, never written over what a player may mend.
        EXPECT_FALSE(store.save({sprint(1500)}));
        // The whole output is compared, so the refused save must add no line of its own to the one
        // from load.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "nuv-telro-kamder: ignoring the records in " + file().string() + " (" + c.reason +
                      "); the table starts empty and is kept in memory only, the file left as "
                      "it is\n");
        EXPECT_EQ(read_bytes(file()), c.text);
    }
}

TEST_F(RecordsFile, AMissingFileIsAnEmptyTableAndASavedOneComesBackPastAPreferenceFilesCap) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RecordsStore(file()).load(), Table{});
    Record long_run = scored(Mode::MARATHON, 99);
    // One frame is 14 characters, so 20,000 of them make at least 280,000 bytes against 65,536.
    long_run.frames.assign(20'000, "17 +Left -Left");  // far past 64 KiB of text
    ASSERT_TRUE(RecordsStore(file()).save({long_run}));
    EXPECT_GT(fs::file_size(file()), safe_file::MAX_FILE_BYTES);
    EXPECT_EQ(RecordsStore(file()).load(), Table{long_run});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(RecordsFile, RunsTooLongForTheFileTogetherGiveUpTheLongestFramesAndKeepTheirNumbers) {
    // A quarter of the cap a frame: the three runs come to one and a half caps.
    const std::string quarter(MAX_FILE_BYTES / 4, '7');
    Record shorter = scored(Mode::MARATHON, 300);
    shorter.frames.assign(2, quarter);
    Record longest = scored(Mode::MARATHON, 200);
    longest.frames.assign(3, quarter);
    Record shortest = sprint(900);
    shortest.frames.assign(1, quarter);
    // Six quarters in all: without the longest run's three, the other three and the text around
    // them fit. Giving up the two of the shorter run instead would leave four quarters plus that
    // text, still over the cap.
    const Table table = {shorter, longest, shortest};
    ASSERT_GT(to_text(table).size(), MAX_FILE_BYTES);

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(RecordsStore(file()).save(table));
    Record numbers_only = longest;
    numbers_only.frames.clear();
    EXPECT_EQ(RecordsStore(file()).load(), (Table{shorter, numbers_only, shortest}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(RecordsFile, ASaveOnAFullDeviceSaysSoAndLeavesTheOldFile) {
    const std::string old_text = to_text({sprint(3000)});
    write_bytes(file(), old_text);
    const fs::path path = file();
    // In a child: a file size limit of a few bytes refuses the writes part way through,
    // as a full device would (the limit's signal ignored, so the write fails instead).
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // The limit holds for a whole process and, with the hard limit lowered too, cannot be raised
    // again by an ordinary one, so it is set in a child and the test's own process keeps its
    // limits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit few_bytes{8, 8};
        ::dup2(pipe_ends[1], STDERR_FILENO);
        const bool limited = ::setrlimit(RLIMIT_FSIZE, &few_bytes) == 0;
        // The child reports by exit code and leaves through _exit, which runs no destructors, so
        // the folder stays for the parent to inspect.
        const bool saved = RecordsStore(path).save({sprint(1000), sprint(2000)});
        ::_exit(!limited ? 3 : saved ? 1 : 0);
    }
    ::close(pipe_ends[1]);
    std::string said;
    char buffer[256];
    // Reading ends when no write end is open any more, which is why the parent closed its own
    // first. It comes before waitpid so that a child with much to say can't block on a full pipe.
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save claimed success; 3: no size limit";
    EXPECT_TRUE(
        said.starts_with("nuv-telro-kamder: could not save the records to " + path.string() + ": "))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_EQ(read_bytes(path), old_text);
    // One entry, the old file: nothing half written stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(RecordsFile, SavesAtOnceFromTwoPlacesLeaveOneWholeTable) {
    const Table first = {sprint(1000), scored(Mode::ULTRA, 5)};
    const Table second = {scored(Mode::MARATHON, 7)};
    // Each thread makes a store of its own and gets a copy of its table, so the two meet only at
    // the path.
    const auto save_often = [this](const Table& table) {
        const RecordsStore store(file());
        for (int save = 0; save < 25; ++save) {
            EXPECT_TRUE(store.save(table));
        }
    };
    std::thread one(save_often, first);
    std::thread two(save_often, second);
    one.join();
    two.join();
    const Table loaded = RecordsStore(file()).load();
    // Which save ends last is open, but no mixture of the two tables would equal either.
    EXPECT_TRUE(loaded == first || loaded == second);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

}  // namespace
}  // namespace ntk::records_store
