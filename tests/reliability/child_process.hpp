#pragma once
// Child processes for the fault tests: the real program run from a folder of our own,
// and test code run in a fork whose standard error is kept.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.hpp"

namespace ntk::reliability {

struct ProgramRun {
    int pid = 0;
    // The exit status, or none when a signal ended the process.
    std::optional<int> status;
    std::optional<int> signal;
    std::string out;
    std::string err;
    bool timed_out = false;
};

// Where one of the program's output streams goes.
enum class Stream {
    CAPTURED,     // a pipe this process reads into ProgramRun
    READER_GONE,  // a pipe whose reading end is closed before the program starts
    CLOSED,       // nowhere: the program starts with that descriptor closed
};

struct ProgramOptions {
    std::vector<std::string> args;
    // Set in the child's environment (over what this process has); an empty value unsets.
    std::map<std::string, std::string> env;
    // Standard input read from this file; without one, the program reads nothing.
    std::optional<std::filesystem::path> input;
    Stream out = Stream::CAPTURED;
    Stream err = Stream::CAPTURED;
    // Once standard output or standard error holds this text, or once this file exists,
    // the program is sent `quit_signal`: by default SIGTERM, which SDL turns into the
    // game's quit event, as a closed window would.
    std::optional<std::string> quit_after_output;
    std::optional<std::filesystem::path> quit_after_file;
    int quit_signal = SIGTERM;
    // Called with the program's process id just before the quit signal is sent.
    std::function<void(int pid)> before_quit;
    std::chrono::seconds timeout{180};
};

ProgramRun run_program(const std::filesystem::path& program, const ProgramOptions& options);

// Runs `body` in a forked child; its return value is the child's exit status, and its
// standard error is captured.
struct ForkedRun {
    int status = -1;
    std::string err;
};
ForkedRun run_forked(const std::function<int()>& body);

using ntk::testing::TempFolder;

std::string read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace ntk::reliability
