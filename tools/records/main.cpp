// ntk-records: the player's records listed, or one written out for ntk-diag to replay.
#include <cstddef>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/records_store.hpp"
#include "audio/settings_store.hpp"
#include "rules/errors.hpp"
#include "shell/command_line.hpp"
#include "tools/records/records_export.hpp"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr std::string_view USAGE =
    "usage: ntk-records list [--file PATH]\n"
    "       ntk-records export MODE RANK FOLDER [--file PATH]\n"
    "Lists the records (the player's records.json, beside settings.json, unless --file\n"
    "names another), or writes the MODE record at RANK (1 for the best) into FOLDER as\n"
    "options.json and run.script, and prints the ntk-diag command that replays it.\n";

// Not derived from std::exception, so in main only its own handler catches it; that is what keeps
// a mistyped command (usage text, exit 2) apart from a failure while working (exit 1).
struct UsageError {
    std::string message;
};

// The command word itself is words[0], so for an export MODE, RANK and FOLDER are words[1] to
// words[3].
struct Command {
    std::vector<std::string> words;
    std::optional<std::filesystem::path> file;
};

// Words and the option are gathered apart, so --file may stand before, between or after the words:
// "export --file r.json SPRINT 2 out" leaves the words export, SPRINT, 2 and out.
Command parse(const std::vector<std::string>& args) {
    Command command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::optional<ntk::app::OptionWord> option = ntk::app::long_option_word(args[i]);
        if (!option) {
            command.words.push_back(args[i]);
            continue;
        }
        if (option->name != "--file") {
            throw UsageError{"unknown option " + ntk::quoted(option->name)};
        }
        const std::optional<std::string> value = ntk::app::option_value(*option, args, i);
        if (!value || value->empty()) {
            throw UsageError{"--file takes the path of a records file"};
        }
        // A repeated --file replaces the earlier one.
        command.file = *value;
    }
    // The counts are exact, so "list" with an extra word is refused. Once this check passes, main
    // and export_one index the words without testing the size again.
    const bool list = command.words.size() == 1 && command.words[0] == "list";
    const bool export_one = command.words.size() == 4 && command.words[0] == "export";
    if (!list && !export_one) {
        throw UsageError{"a command is 'list' or 'export MODE RANK FOLDER'"};
    }
    return command;
}

std::filesystem::path records_file(const Command& command) {
    if (command.file) {
        return *command.file;
    }
    const std::filesystem::path beside =
        ntk::records_store::RecordsStore::beside(ntk::settings_store::player_store()).path();
    // An empty path means there is no place to look. This is no fault of the command line, so it
    // is a runtime_error and ends in exit 1 without the usage text.
    if (beside.empty()) {
        throw std::runtime_error("there is no settings folder, so no records file");
    }
    return beside;
}

// A bad MODE or RANK is thrown as a UsageError for main to turn into exit 2, while a well-formed
// request that finds no record returns exit 1 from here.
int export_one(const Command& command, const ntk::records_store::Table& table) {
    const std::optional<ntk::run::Mode> mode = ntk::run::mode_named(command.words[1]);
    if (!mode) {
        throw UsageError{"MODE is MARATHON, SPRINT or ULTRA; got " + ntk::quoted(command.words[1])};
    }
    const std::optional<std::int64_t> rank = ntk::app::whole_number_from_text(command.words[2]);
    // The lower bound must be checked before the cast to std::size_t below, where -1 would wrap to
    // a huge rank.
    if (!rank || *rank < 1) {
        throw UsageError{"RANK is a whole number of at least 1; got " +
                         ntk::quoted(command.words[2])};
    }
    const std::optional<ntk::records_store::Record> record =
        ntk::records_export::record_at(table, *mode, static_cast<std::size_t>(*rank));
    if (!record) {
        std::cerr << "ntk-records: no " << ntk::run::name(*mode) << " record at rank " << *rank
                  << '\n';
        return EXIT_FAILED;
    }
    // Only the replay command goes to standard output and complaints go to standard error, so a
    // script can capture the command as it stands.
    std::cout << ntk::records_export::export_record(*record, command.words[3]) << '\n';
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Command command = parse(std::vector<std::string>(argv + 1, argv + argc));
        ntk::records_store::RecordsStore store(records_file(command));
        // The table is loaded before export_one looks at MODE and RANK, so an exception from
        // loading is reported ahead of a mistake in those words.
        const ntk::records_store::Table table = store.load();
        if (command.words[0] == "list") {
            std::cout << ntk::records_export::listing(table);
            return EXIT_DONE;
        }
        return export_one(command, table);
    } catch (const UsageError& error) {
        ntk::app::write_usage_error(std::cerr, USAGE, "ntk-records", error.message);
        return EXIT_USAGE;
    } catch (const std::exception& error) {
        std::cerr << "ntk-records: " << error.what() << '\n';
        return EXIT_FAILED;
    }
}
