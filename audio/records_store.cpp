/*
 * Keeps a table of the best records for each mode: ranks new ones into it, turns it into JSON text
 * and back, and loads and saves it as a file. Reading is strict: table_of and record_of check each
 * part, and the first fault raises Damage, which from_text turns into a reason without a table.
 * Records read from a file go through enter, as new ones do, so order and limit hold whatever the
 * file says. Call load before save, since load sets the flag that stops save from writing over a
 * file it refused.
 */
#include "audio/records_store.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "audio/safe_file.hpp"

namespace ntk::records_store {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* SCHEMA_KEY = "schema";
constexpr const char* RECORDS_KEY = "records";

// Why a text is not a records file of this version; caught inside from_text only.
class Damage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A key asked for here is required: one missing from a single record makes the whole file refused.
// The reference points into `entry` and lives no longer than it does.
const Json& field(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end()) {
        throw Damage(std::string("a record has no '") + key + "'");
    }
    return *found;
}

std::int64_t count_of(const Json& entry, const char* key) {
    const Json& value = field(entry, key);
    // A fraction such as 3.0 is not an integer here and is refused. A whole number from 2^63 to
    // 2^64 - 1 is held as unsigned and turns negative in the conversion, so the test for below
    // zero refuses it too.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0) {
        throw Damage(std::string("a record's '") + key + "' is not a whole number");
    }
    return value.get<std::int64_t>();
}

std::string text_of(const Json& entry, const char* key) {
    const Json& value = field(entry, key);
    if (!value.is_string()) {
        throw Damage(std::string("a record's '") + key + "' is not text");
    }
    return value.get<std::string>();
}

Record record_of(const Json& entry) {
    if (!entry.is_object()) {
        throw Damage("a record is not an object");
    }
    Record record;
    const std::optional<run::Mode> mode = run::mode_named(text_of(entry, "mode"));
    if (!mode) {
        throw Damage("a record's mode is none of MARATHON, SPRINT and ULTRA");
    }
    record.mode = *mode;
    record.ticks = count_of(entry, "ticks");
    record.score = count_of(entry, "score");
    record.lines = count_of(entry, "lines");
    record.pieces = count_of(entry, "pieces");
    record.level = count_of(entry, "level");
    record.start_level = count_of(entry, "start_level");
    record.date = text_of(entry, "date");
    const Json& seed = field(entry, "seed");
    // A seed may use the full unsigned 64-bit range, so it does not go through count_of, which
    // would refuse the upper half. The parser holds whole numbers without a minus sign as
    // unsigned.
    if (!seed.is_number_unsigned()) {
        throw Damage("a record's 'seed' is not a whole number");
    }
    record.seed = seed.get<std::uint64_t>();
    record.options = text_of(entry, "options");
    const Json& frames = field(entry, "frames");
    if (!frames.is_array()) {
        throw Damage("a record's 'frames' is not a list");
    }
    for (const Json& frame : frames) {
        if (!frame.is_string()) {
            throw Damage("a record's frame is not text");
        }
        record.frames.push_back(frame.get<std::string>());
    }
    return record;
}

// The keys must match those record_of asks for, or a saved file would be refused at the next load.
// ordered_json keeps them in this order.
Json json_of(const Record& record) {
    return Json{{"mode", std::string(run::name(record.mode))},
                {"ticks", record.ticks},
                {"score", record.score},
                {"lines", record.lines},
                {"pieces", record.pieces},
                {"level", record.level},
                {"start_level", record.start_level},
                {"date", record.date},
                {"seed", record.seed},
                {"options", record.options},
                {"frames", record.frames}};
}

Table table_of(const Json& document) {
    if (!document.is_object()) {
        throw Damage("not a JSON object");
    }
    const auto schema = document.find(SCHEMA_KEY);
    if (schema == document.end() || *schema != SCHEMA) {
        throw Damage("not schema " + std::to_string(SCHEMA));
    }
    const auto records = document.find(RECORDS_KEY);
    if (records == document.end() || !records->is_array()) {
        throw Damage("no list of records");
    }
    Table table;
    for (const Json& entry : *records) {
        // Entered one by one, so that a hand-edited file still holds each mode's best ten
        // in order.
        static_cast<void>(enter(table, record_of(entry)));
    }
    return table;
}

}  // namespace

std::vector<Record> of_mode(const Table& table, run::Mode mode) {
    std::vector<Record> records;
    std::copy_if(table.begin(), table.end(), std::back_inserter(records),
                 [mode](const Record& record) { return record.mode == mode; });
    return records;
}

std::optional<run::Result> best(const Table& table, run::Mode mode) {
    // The table keeps each mode's records best first.
    const auto first = std::find_if(table.begin(), table.end(),
                                    [mode](const Record& record) { return record.mode == mode; });
    return first == table.end() ? std::nullopt : std::optional(first->result());
}

// Returns the record's place within its mode, counted from 1, or none when it misses the table,
// which then stays unchanged. Modes may lie mixed; only the order within a mode matters. Say a
// mode holds ten and the new record beats the third: `above` is 2, it goes in before the third,
// the old tenth is now eleventh and is erased, and 3 is returned.
std::optional<std::size_t> enter(Table& table, Record record) {
    // Copied first, because the record has been moved from by the time the erase below needs its
    // mode.
    const run::Mode mode = record.mode;
    std::size_t above = 0;
    auto at = table.end();
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->mode != mode) {
            continue;
        }
        // The new record lands behind those it does not rank above. If it beats none, `at` stays
        // at the table's end, which is still behind its whole mode.
        if (run::ranks_above(record.result(), it->result())) {
            at = it;
            break;
        }
        ++above;
    }
    if (above >= RECORDS_PER_MODE) {
        return std::nullopt;
    }
    table.insert(at, std::move(record));
    // The one pushed past the tenth place leaves the table.
    std::size_t seen = 0;
    // The && keeps other modes out of the count, and `seen` is captured by reference so that
    // copies of the predicate share it.
    std::erase_if(
        table, [&](const Record& kept) { return kept.mode == mode && ++seen > RECORDS_PER_MODE; });
    return above + 1;
}

Parsed from_text(std::string_view text) {
    try {
        return {table_of(Json::parse(text)), {}};
    } catch (const Json::exception&) {
        return {std::nullopt, "not JSON"};
    } catch (const Damage& damage) {
        return {std::nullopt, damage.what()};
    }
}

std::string to_text(const Table& table) {
    Json records = Json::array();
    for (const Record& record : table) {
        records.push_back(json_of(record));
    }
    const Json document{{SCHEMA_KEY, SCHEMA}, {RECORDS_KEY, std::move(records)}};
    // Indents by one space. Bytes that are not valid UTF-8 become the replacement character, where
    // the default handler would throw instead of giving a text to save.
    return document.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

RecordsStore RecordsStore::beside(const SettingsStore& settings) {
    if (settings.is_in_memory()) {
        return in_memory();
    }
    return RecordsStore(settings.path().parent_path() / FILE_NAME);
}

Table RecordsStore::load() {
    if (path_.empty()) {
        return {};
    }
    const safe_file::Reading reading = safe_file::read(path_, MAX_FILE_BYTES);
    std::optional<std::string> problem = reading.refusal;
    Parsed parsed;
    // A reading with neither text nor refusal leaves `problem` empty: the table starts empty and
    // later saves go ahead.
    if (reading.text) {
        parsed = from_text(*reading.text);
        problem = parsed.table ? std::nullopt : std::optional(parsed.problem);
    }
    if (problem) {
        // save checks this flag; without it the next save would replace the refused file with a
        // table that lacks its records.
        keeps_a_damaged_file_ = true;
        std::cerr << "nuv-telro-kamder: ignoring the records in " << path_.string() << " ("
                  << *problem
                  << "); the table starts empty and is kept in memory only, the file left "
                     "as it is"
                  << '\n';
    }
    return parsed.table.value_or(Table{});
}

// Brings the text down to the cap that load reads with, by emptying the `frames` of one record at
// a time, the one with the most entries first. The other fields stay, and as the work is done on a
// copy, the caller's table keeps its frames.
std::string fitted_text(const Table& table) {
    std::string text = to_text(table);
    Table fitted = table;
    while (text.size() > MAX_FILE_BYTES) {
        const auto longest = std::max_element(
            fitted.begin(), fitted.end(), [](const Record& a, const Record& b) {
                return a.frames.size() < b.frames.size();
            });
        // Each pass empties a list that still had entries, so the loop must end.
        if (longest == fitted.end() || longest->frames.empty()) {
            break;  // numbers alone never come near the cap
        }
        longest->frames.clear();
        text = to_text(fitted);
    }
    return text;
}

// Without a path there is nothing to write and the answer is true. After a refused load it is
// false with no message, since load has already printed one.
bool RecordsStore::save(const Table& table) const {
    if (path_.empty()) {
        return true;
    }
    if (keeps_a_damaged_file_) {
        return false;
    }
    if (const std::error_code error = safe_file::write(path_, fitted_text(table))) {
        std::cerr << "nuv-telro-kamder: could not save the records to " << path_.string() << ": "
                  << error.message() << '\n';
        return false;
    }
    return true;
}

}  // namespace ntk::records_store
