#pragma once
// The records file, records.json, beside the other files: for each mode the ten best runs
// (a sprint by its time, an ultra and a marathon by their score), each with its numbers and
// what it takes to play it again exactly: its seed, start level, the options in force and
// its frames. Read and written through the one safe store, with a cap of its own, since
// the frames of thirty runs outgrow a preference file's.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/settings_store.hpp"
#include "rules/run.hpp"

namespace ntk {
namespace records_store {

inline constexpr const char* FILE_NAME = "records.json";
inline constexpr int SCHEMA = 1;
inline constexpr std::size_t RECORDS_PER_MODE = 10;
// A frame is a line of a few bytes, about 10 in the file: an hour of frames at 60 a second
// is about 2 MB, so the thirty records together hold some eight hours of play.
inline constexpr std::size_t MAX_FILE_BYTES = 16 * 1024 * 1024;

struct Record {
    run::Mode mode = run::Mode::MARATHON;
    std::int64_t ticks = 0;
    std::int64_t score = 0;
    std::int64_t lines = 0;  // cleared in the run
    std::int64_t pieces = 0;
    std::int64_t level = 1;  // at the end
    std::int64_t start_level = 1;
    std::string date;  // "2026-12-18"
    std::uint64_t seed = 0;
    std::string options;  // the options in force, as the options file's text
    // The run's frames from the one that began it, as lines of a frame script ("17 +Left").
    std::vector<std::string> frames;
    run::Result result() const { return {mode, ticks, score}; }
    friend bool operator==(const Record&, const Record&) = default;
};

// Every mode's records, each mode's best first.
using Table = std::vector<Record>;

// The mode's records, best first.
std::vector<Record> of_mode(const Table& table, run::Mode mode);
// The mode's best result; none while it has no record.
std::optional<run::Result> best(const Table& table, run::Mode mode);

// Enters the record where it ranks among its mode's; returns its rank (1 for the best), or
// none when ten records of its mode rank above or level with it (the table is unchanged).
std::optional<std::size_t> enter(Table& table, Record record);

// What a file's text gives: the table, or why the text is not a records file of this
// version.
struct Parsed {
    std::optional<Table> table;
    std::string problem;
};
Parsed from_text(std::string_view text);
std::string to_text(const Table& table);
// The text saved for the table: to_text, unless that outgrows MAX_FILE_BYTES (which the
// file could then never be read back past); then the longest runs, one by one, keep their
// numbers but give up their frames until it fits. Ten marathons of an hour each and more
// come to that.
std::string fitted_text(const Table& table);

class RecordsStore {
  public:
    explicit RecordsStore(std::filesystem::path path) : path_(std::move(path)) {}
    // No file: an empty table, and saves kept in memory only.
    static RecordsStore in_memory() { return RecordsStore(std::filesystem::path{}); }
    // Beside the music's file, or in memory when the music's settings are.
    static RecordsStore beside(const SettingsStore& settings);

    const std::filesystem::path& path() const { return path_; }

    // The saved table, or an empty one for a missing file. A damaged file (or one that is
    // not ours) is left as it is with one line on standard error, and the table is empty;
    // from then on this store keeps its table in memory only, so that the records a
    // player may still mend by hand are never written over.
    Table load();
    // Written whole or not at all; a failed save says so in one line on standard error and
    // returns false, and the caller keeps its table in memory. After a damaged file was
    // loaded, nothing is written and the save returns false without a word (the load has
    // said why).
    bool save(const Table& table) const;

  private:
    std::filesystem::path path_;
    bool keeps_a_damaged_file_ = false;
};

}  // namespace records_store

using records_store::RecordsStore;

}  // namespace ntk
