#pragma once
// The one way the program keeps a small file of the player's: a read that never waits and
// never takes more than a preference file's size, and an atomic save that never leaves
// half a file behind. Every preference file goes through it; what the text means is the
// business of the file's own store.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ntk {
namespace safe_file {

// A preference file is a few hundred bytes. Anything bigger is not ours, and reading it
// whole before the window opens would hold up the start (or exhaust memory). A file that
// is larger by nature names its own cap to read; the preference files keep this one.
inline constexpr std::size_t MAX_FILE_BYTES = 64 * 1024;

// What a read finds: the text, or none (silently, for a file that is missing or cannot
// be read, or with the reason when something other than a file of ours stands there).
struct Reading {
    std::optional<std::string> text;
    std::optional<std::string> refusal;
};

// Only a regular file of at most `max_bytes` is read: a pipe would hold up the start for
// ever, a device or a huge file fill the memory. The file is never changed.
Reading read(const std::filesystem::path& file, std::size_t max_bytes = MAX_FILE_BYTES);

// A save writes the file's name followed by this and a random suffix of letters and
// digits, then renames it over the file; any such file left by a save that never
// finished is removed by the next one in the folder.
std::string temporary_prefix(const std::filesystem::path& file);

// Writes a temporary file beside `file` (beside the file a link leads to, so a link into
// a folder of dotfiles stays a link), with the old file's mode, forces it to the device,
// renames it over the old one and forces the folder too, so that the change survives a
// power cut. Folders it creates are private to the user. It never puts its file in the
// place of a device, a pipe or a socket. Returns why it failed, or nothing; a folder that
// cannot be forced to the device (opened for reading) fails nothing: the file is in place
// all the same.
std::error_code write(const std::filesystem::path& file, std::string_view text);

}  // namespace safe_file
}  // namespace ntk
