#include "shell/png_file.hpp"

#include <SDL_image.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ntk::png_file {

namespace {

namespace fs = std::filesystem;

// ---- encoding in memory -------------------------------------------------------------

// SDL has no stream that grows as it is written, so the encoder writes into this one.
// The encoder does not look at what its writes return, so a write that found no memory
// is remembered here instead.
struct Growing {
    std::vector<unsigned char> bytes;
    std::size_t at = 0;
    bool failed = false;
};

Growing& growing_of(SDL_RWops* stream) {
    return *static_cast<Growing*>(stream->hidden.unknown.data1);
}

Sint64 growing_size(SDL_RWops* stream) {
    return static_cast<Sint64>(growing_of(stream).bytes.size());
}

Sint64 growing_seek(SDL_RWops* stream, Sint64 offset, int whence) {
    Growing& growing = growing_of(stream);
    const Sint64 from = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? static_cast<Sint64>(growing.at)
                                                : static_cast<Sint64>(growing.bytes.size());
    if (from + offset < 0) {
        return SDL_SetError("seek before the start of the picture");
    }
    growing.at = static_cast<std::size_t>(from + offset);
    return from + offset;
}

std::size_t growing_read(SDL_RWops*, void*, std::size_t, std::size_t) {
    return 0;
}

std::size_t growing_write(SDL_RWops* stream, const void* from, std::size_t size,
                          std::size_t count) {
    Growing& growing = growing_of(stream);
    const std::size_t length = size * count;
    try {
        if (growing.at + length > growing.bytes.size()) {
            growing.bytes.resize(growing.at + length);
        }
    } catch (const std::bad_alloc&) {
        growing.failed = true;
        return 0;
    }
    std::memcpy(growing.bytes.data() + growing.at, from, length);
    growing.at += length;
    return count;
}

int growing_close(SDL_RWops* stream) {
    SDL_FreeRW(stream);
    return 0;
}

std::vector<unsigned char> encoded(SDL_Surface& picture) {
    Growing growing;
    SDL_RWops* stream = SDL_AllocRW();
    if (stream == nullptr) {
        throw std::runtime_error(std::string("cannot encode the picture: ") + SDL_GetError());
    }
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->hidden.unknown.data1 = &growing;
    stream->size = growing_size;
    stream->seek = growing_seek;
    stream->read = growing_read;
    stream->write = growing_write;
    stream->close = growing_close;
    // Closes the stream whether it succeeds or not.
    if (IMG_SavePNG_RW(&picture, stream, 1) != 0) {
        throw std::runtime_error(std::string("cannot encode the picture as PNG: ") +
                                 IMG_GetError());
    }
    if (growing.failed) {
        throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
    }
    return std::move(growing.bytes);
}

// ---- the unfinished file and the signals that stop a run ----------------------------

constexpr std::array<int, 2> STOP_SIGNALS = {SIGINT, SIGTERM};

// What the handler needs, in memory it may touch: the unfinished file's name, whether
// there is one, and what each signal did before.
std::array<char, 4096> unfinished_name{};
volatile std::sig_atomic_t unfinished = 0;
std::array<struct sigaction, STOP_SIGNALS.size()> earlier_actions{};

void remove_unfinished_and_go_on(int signal) {
    if (unfinished != 0) {
        ::unlink(unfinished_name.data());
    }
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
        if (STOP_SIGNALS[i] == signal) {
            ::sigaction(signal, &earlier_actions[i], nullptr);
        }
    }
    // Delivered again once this handler returns, now as it would have been without it.
    ::raise(signal);
}

// Held while a new file exists under its temporary name: a stop signal then removes it
// before the process stops. A signal the process ignores stays ignored.
class UnfinishedFile {
  public:
    explicit UnfinishedFile(const fs::path& file) {
        const std::string& name = file.native();
        if (name.size() >= unfinished_name.size()) {
            return;  // no room to remember it; the failure paths still remove it
        }
        std::memcpy(unfinished_name.data(), name.c_str(), name.size() + 1);
        for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
            struct sigaction action {};
            action.sa_handler = remove_unfinished_and_go_on;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            ::sigaction(STOP_SIGNALS[i], nullptr, &earlier_actions[i]);
            installed_[i] = earlier_actions[i].sa_handler != SIG_IGN &&
                            ::sigaction(STOP_SIGNALS[i], &action, nullptr) == 0;
        }
        unfinished = 1;
    }
    ~UnfinishedFile() {
        unfinished = 0;
        for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
            if (installed_[i]) {
                ::sigaction(STOP_SIGNALS[i], &earlier_actions[i], nullptr);
            }
        }
    }
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

  private:
    std::array<bool, STOP_SIGNALS.size()> installed_{};
};

// ---- the file -----------------------------------------------------------------------

[[noreturn]] void throw_system_error() {
    throw std::system_error(errno, std::generic_category());
}

constexpr std::string_view SUFFIX_LETTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int NAME_ATTEMPTS = 16;

// A hidden name beside `file` that no other file has yet.
fs::path temporary_name(const fs::path& file, std::random_device& entropy) {
    std::uniform_int_distribution<std::size_t> pick(0, SUFFIX_LETTERS.size() - 1);
    std::string suffix(12, ' ');
    for (char& letter : suffix) {
        letter = SUFFIX_LETTERS[pick(entropy)];
    }
    return file.parent_path() / ("." + file.filename().string() + ".tmp-" + suffix);
}

// Creates a new file under a temporary name, as a file of the target's own name would be
// created (with the permissions the umask leaves), and returns its descriptor.
int create_beside(const fs::path& file, fs::path& created) {
    std::random_device entropy;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const fs::path candidate = temporary_name(file, entropy);
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            throw_system_error();
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists));
}

void write_all(int fd, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw_system_error();
        }
        done += static_cast<std::size_t>(written);
    }
}

// The bytes under a temporary name, on the device and closed, then renamed into place.
void write_whole(const std::vector<unsigned char>& bytes, const fs::path& path) {
    fs::path temporary;
    int fd = create_beside(path, temporary);
    const UnfinishedFile unfinished_file(temporary);
    try {
        write_all(fd, bytes);
        if (::fsync(fd) != 0) {
            throw_system_error();
        }
        // A failed close may be the first word of a failed write (on a network file
        // system); the descriptor is gone either way.
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) {
            throw_system_error();
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            throw_system_error();
        }
    } catch (...) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace

void write(SDL_Surface& picture, const fs::path& path) {
    try {
        write_whole(encoded(picture), path);
    } catch (const std::exception&) {
        std::throw_with_nested(std::runtime_error("cannot write " + path.string()));
    }
}

}  // namespace ntk::png_file
