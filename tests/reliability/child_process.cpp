/*
 * Starts child processes with fork, gathers what they write through pipes, and reports how they
 * ended. For a program, the pipes, arguments and environment are prepared before the fork; the
 * child rewires its standard streams and executes, while the parent loops over polling, reading,
 * the deadline and the quit request. For a function, the child runs it directly in its copy of
 * this process and the parent reads standard error to its end. Both paths reap the child with
 * waitpid before returning, after its captured streams have been dealt with.
 */
#include "tests/reliability/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace ntk::reliability {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        // Close-on-exec drops both original ends when the child executes a program; the copy dup2
        // makes lacks that flag, so only the standard stream stays open.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe2");
        }
        read = ends[0];
        write = ends[1];
    }
};

std::vector<std::string> child_environment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        // Every overridden name is skipped here and added back below only if its value is
        // non-empty, so DISPLAY="" removes an inherited DISPLAY and no name appears twice.
        if (!overrides.contains(name)) {
            env.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        if (!value.empty()) {
            env.push_back(name + "=" + value);
        }
    }
    return env;
}

// The pointers refer into `texts`, which must outlive them and stay unmodified; the closing null
// is the terminator execve requires.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads what is there; false at end of file.
bool drain(int fd, std::string& into) {
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(got));
        return true;
    }
    // An interrupted read counts as "more to come", so the caller tries again; any other error is
    // treated like end of file. At 4096 bytes a call, 10000 bytes take at least three calls.
    return got < 0 && errno == EINTR;
}

void record_exit(int wait_status, ProgramRun& run) {
    if (WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        run.signal = WTERMSIG(wait_status);
    }
}

}  // namespace

ProgramRun run_program(const std::filesystem::path& program, const ProgramOptions& options) {
    std::optional<Pipe> out;
    std::optional<Pipe> err;
    for (const auto& [stream, pipe] : {std::pair{options.out, &out}, std::pair{options.err, &err}}) {
        if (stream != Stream::CLOSED) {
            pipe->emplace();
        }
        // Closed before the fork, so neither process holds a reading end by the time the program
        // first writes.
        if (stream == Stream::READER_GONE) {
            ::close(pipe->value().read);
            pipe->value().read = -1;
        }
    }
    const std::string input = options.input ? options.input->string() : "/dev/null";
    std::vector<std::string> argv_texts{program.string()};
    argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_texts = child_environment(options.env);
    std::vector<char*> argv = c_strings(argv_texts);
    std::vector<char*> envp = c_strings(env_texts);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    // Setup failures reach the caller as ordinary exit statuses: 126 when standard input cannot be
    // set up, 127 when execve returns.
    if (pid == 0) {
        const int in = ::open(input.c_str(), O_RDONLY);
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) {
            ::_exit(126);
        }
        for (const auto& [pipe, target] : {std::pair{&out, STDOUT_FILENO}, std::pair{&err, STDERR_FILENO}}) {
            if (*pipe) {
                ::dup2(pipe->value().write, target);
            } else {
                ::close(target);
            }
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    ProgramRun run;
    run.pid = pid;
    std::vector<pollfd> fds;
    for (const auto& [pipe, text] : {std::pair{&out, &run.out}, std::pair{&err, &run.err}}) {
        // The parent must give up its writing end, or its reads would never see end of file after
        // the child exits.
        if (*pipe) {
            ::close(pipe->value().write);
            if (pipe->value().read >= 0) {
                fds.push_back({pipe->value().read, POLLIN, 0});
            }
        }
    }
    const auto text_of = [&](int fd) -> std::string& {
        return out && fd == out->read ? run.out : run.err;
    };
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    bool asked_to_quit = false;
    // Searches all the text gathered so far, so a marker split across two reads is still found.
    const auto quit_is_due = [&] {
        if (options.quit_after_output && (run.out.find(*options.quit_after_output) != std::string::npos ||
                                          run.err.find(*options.quit_after_output) != std::string::npos)) {
            return true;
        }
        return options.quit_after_file && std::filesystem::exists(*options.quit_after_file);
    };
    // Until both captured streams end, or (with none captured) until the program does.
    const auto running = [&] {
        // Entries are never erased, only set to -1, so an empty list means that nothing was
        // captured from the start.
        if (!fds.empty()) {
            return std::any_of(fds.begin(), fds.end(), [](const pollfd& fd) { return fd.fd >= 0; });
        }
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            record_exit(status, run);
            return false;
        }
        return true;
    };
    while (running()) {
        // The kill is followed by the blocking wait after the loop, which reaps the child.
        if (std::chrono::steady_clock::now() > deadline) {
            run.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // The 100 ms limit lets a silent child still be checked against the deadline and the quit
        // file; with no descriptors, this is simply a pause.
        if (::poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) {
            break;
        }
        for (pollfd& fd : fds) {
            // A closed pipe with nothing left may report POLLHUP alone; drain then reads zero
            // bytes and the stream is retired.
            if (fd.fd >= 0 && (fd.revents & (POLLIN | POLLHUP)) != 0) {
                if (!drain(fd.fd, text_of(fd.fd))) {
                    ::close(fd.fd);
                    // poll ignores negative descriptors, and running() counts them as ended.
                    fd.fd = -1;
                }
            }
        }
        // The child has not been reaped at this point, so its process id still belongs to it
        // during the callback and the signal.
        if (!asked_to_quit && quit_is_due()) {
            if (options.before_quit) {
                options.before_quit(pid);
            }
            ::kill(pid, options.quit_signal);
            asked_to_quit = true;
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    // Neither value set means the child has not been reaped yet: streams can end before the
    // process does, so this waits for it.
    if (!run.status && !run.signal) {
        int wait_status = 0;
        ::waitpid(pid, &wait_status, 0);
        record_exit(wait_status, run);
    }
    return run;
}

ForkedRun run_forked(const std::function<int()>& body) {
    Pipe err;
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (pid == 0) {
        ::dup2(err.write, STDERR_FILENO);
        int status = 100;
        try {
            status = body();
        } catch (...) {
            // An exception must not unwind into the parent's code copied into this child; it
            // becomes status 101.
            status = 101;
        }
        // _exit skips the flushing of stdio buffers, so buffered output would be lost without
        // this.
        std::fflush(nullptr);
        ::_exit(status);
    }
    ::close(err.write);
    ForkedRun run;
    std::string text;
    while (drain(err.read, text)) {
    }
    ::close(err.read);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    // -1 marks an end by signal. An exit status keeps only the low 8 bits, so a body returning 256
    // reads as 0 here.
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    run.err = text;
    return run;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    // Replaces earlier contents; a failed open leaves the stream in a failed state, which the
    // check below turns into an exception.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

}  // namespace ntk::reliability
