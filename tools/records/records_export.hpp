#pragma once
// A player's records read from outside the game: a listing of the table, and one record
// written out as what ntk-diag replays it from, so that a later change to the game can
// be shown against the runs a player really played.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "audio/records_store.hpp"

namespace ntk::records_export {

inline constexpr const char* SCRIPT_NAME = "run.script";

// The mode's record at `rank` (1 for its best); none when the mode has fewer.
std::optional<records_store::Record> record_at(const records_store::Table& table, run::Mode mode,
                                               std::size_t rank);

// One line per record, each mode's best first:
// "SPRINT 1 TIME 0:10.50 · 40 LINES · 104 PIECES · LEVEL 1 FROM 1 · 2026-12-18 · 612 FRAMES".
std::string listing(const records_store::Table& table);

// Writes the record's options as FOLDER/options.json and its frames as FOLDER/run.script
// (the folder made when missing), and returns the command line that replays it:
// "NUV_TELRO_KAMDER_SETTINGS_DIR='FOLDER' ntk-diag replay --seed S --start-level L < 'FOLDER/run.script'".
// A file that cannot be written whole raises std::system_error naming it; a record
// that kept no frames (a run longer than the file holds) raises std::runtime_error.
std::string export_record(const records_store::Record& record, const std::filesystem::path& folder);

}  // namespace ntk::records_export
