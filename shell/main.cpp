// The game's entry point.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "shell/program.hpp"

namespace {

// A note on standard error or output (a refused save, a controller, a frame that did not
// reach the window) is never worth the game. A reader that went away makes the write fail
// instead of ending the process with SIGPIPE; and a standard stream that was closed is
// opened on /dev/null, so that the first file the game opens cannot take its number and
// receive the notes.
void keep_notes_harmless() {
    std::signal(SIGPIPE, SIG_IGN);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number, which is this one: the ones below it are open.
            ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    keep_notes_harmless();
    return ntk::app::main(std::vector<std::string>(argv + 1, argv + argc));
}
