/*
 * Turns a loaded records table into text for a person, or one of its records into two files and a
 * shell command that replays it. The listing and the lookup by rank both take a mode's records
 * from the same call, so a rank read off the listing finds that very record. An export refuses a
 * record without frames before touching the disk, then writes the options, then the script, and
 * only then returns the command.
 */
#include "tools/records/records_export.hpp"

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "audio/options_store.hpp"
#include "audio/settings_store.hpp"

namespace ntk::records_export {

namespace fs = std::filesystem;

namespace {

constexpr const char* DOT = " \xC2\xB7 ";

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed by hand before the test because closing flushes the buffer: a full disk may show only
    // here, and the destructor would drop that error.
    out.close();
    if (!out) {
        // EIO stands in when errno is zero, so the exception never carries a code that means
        // success.
        throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                "cannot write " + path.string());
    }
}

// Quoted for a POSIX shell: every character kept as it is.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so a quote in the text closes the string,
        // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

std::optional<records_store::Record> record_at(const records_store::Table& table, run::Mode mode,
                                               std::size_t rank) {
    const std::vector<records_store::Record> records = records_store::of_mode(table, mode);
    // Rank 0 has to be refused before the subtraction below, which would wrap round in an unsigned
    // type.
    if (rank < 1 || rank > records.size()) {
        return std::nullopt;
    }
    return records[rank - 1];
}

std::string listing(const records_store::Table& table) {
    std::string text;
    for (const run::Mode mode : run::ALL_MODES) {
        // Counting starts again for each mode and goes up before it is printed, so a mode's first
        // record is shown as 1.
        std::size_t rank = 0;
        for (const records_store::Record& record : records_store::of_mode(table, mode)) {
            text += std::string(run::name(mode)) + " " + std::to_string(++rank) + " " +
                    run::result_text(record.result()) + DOT + std::to_string(record.lines) +
                    " LINES" + DOT + std::to_string(record.pieces) + " PIECES" + DOT + "LEVEL " +
                    std::to_string(record.level) + " FROM " + std::to_string(record.start_level) +
                    DOT + record.date + DOT + std::to_string(record.frames.size()) + " FRAMES\n";
        }
    }
    return text;
}

std::string export_record(const records_store::Record& record, const fs::path& folder) {
    if (record.frames.empty()) {
        throw std::runtime_error("the " + std::string(run::name(record.mode)) +
                                 " record keeps no frames to replay: its run was longer than "
                                 "the records file holds");
    }
    fs::create_directories(folder);
    // Built once and used both in the script's heading and in the returned command, so the two
    // cannot disagree.
    const std::string replay = "ntk-diag replay --seed " + std::to_string(record.seed) +
                               " --start-level " + std::to_string(record.start_level);
    std::string script = "# " + std::string(run::name(record.mode)) + " " +
                         run::result_text(record.result()) + ", played " + record.date + "\n# " +
                         replay + "\n";
    for (const std::string& frame : record.frames) {
        script += frame + '\n';
    }
    // If the script then fails to be written, this options file stays behind in the folder.
    write_file(folder / options_store::FILE_NAME, record.options);
    write_file(folder / SCRIPT_NAME, script);
    return std::string(settings_store::ENV_OVERRIDE) + "=" + shell_quoted(folder.string()) + " " +
           replay + " < " + shell_quoted((folder / SCRIPT_NAME).string());
}

}  // namespace ntk::records_export
