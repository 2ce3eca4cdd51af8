#pragma once
// Child processes for the fault tests: the real program run from a folder of our own,
// and test code run in a fork whose standard error is kept.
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

struct ProgramOptions {
    std::vector<std::string> args;
    // Set in the child's environment (over what this process has); an empty value unsets.
    std::map<std::string, std::string> env;
    // Once standard output holds this text, the program is asked to quit as a closed
    // window would (SIGTERM, which SDL turns into its quit event).
    std::optional<std::string> quit_after_output;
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
