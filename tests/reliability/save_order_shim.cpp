// Loaded ahead of everything into the game program: it presses the music key once, on
// the first look at the event queue, so that the game saves its settings, and writes
// down in order every folder made, every fsync (with the path of what was synced) and
// every rename, one line each, to the file NTK_SAVE_ORDER_LOG names.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "tools/autoplay/key_events.hpp"

namespace {

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Appended whole with one write, keeping errno as the caller left it.
void record(const std::string& line) {
    const char* log = std::getenv("NTK_SAVE_ORDER_LOG");
    if (log == nullptr) {
        return;
    }
    const int saved_errno = errno;
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
        ::close(fd);
    }
    errno = saved_errno;
}

std::string path_of(int fd) {
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), path, sizeof(path) - 1);
    return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : "?";
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto sync = real<int (*)(int)>("fsync");
    record("fsync " + path_of(fd));
    return sync(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto move = real<int (*)(const char*, const char*)>("rename");
    record(std::string("rename ") + from + " " + to);
    return move(from, to);
}

extern "C" int mkdir(const char* path, mode_t mode) {
    static const auto make = real<int (*)(const char*, mode_t)>("mkdir");
    const int result = make(path, mode);
    if (result == 0) {
        record(std::string("mkdir ") + path);
    }
    return result;
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
    static const auto poll = real<int (*)(SDL_Event*)>("SDL_PollEvent");
    static bool pressed = false;
    if (!pressed) {
        pressed = true;
        SDL_Event music_key = ntk::autoplay::key_down(SDLK_m);
        SDL_PushEvent(&music_key);
    }
    return poll(event);
}
