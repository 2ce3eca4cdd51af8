// Arbitrary bytes as the preference file's content: the load must always give a valid
// setting and must leave the folder exactly as it found it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "audio/music_settings.hpp"
#include "audio/settings_store.hpp"

namespace {

namespace fs = std::filesystem;
using ntk::music_settings::VOLUME_MAX;
using ntk::music_settings::VOLUME_MIN;

// Aborting ends the process on the failing input, so the fuzzer records it as a crash. abort runs
// no static destructors, so the scratch folder and the file in it stay on disk after a failure.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "fuzz_settings_store: %s\n", message.c_str());
    std::abort();
}

// One folder per process, so parallel fuzzing jobs never share a file; removed at exit.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        std::string pattern = ((error ? fs::path("/tmp") : base) / "ntk-fuzz-settings-XXXXXX").string();
        // mkdtemp overwrites the six X's in pattern's own buffer, so after success pattern holds
        // the real folder name that path_ takes.
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("cannot create a scratch folder from " + pattern);
        }
        path_ = pattern;
    }
    // A copy would delete the same folder a second time, and while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

struct FolderState {
    std::map<std::string, std::uintmax_t> entries;  // name -> size (folders: 0)
    fs::file_time_type modified;  // any entry created, renamed or removed moves this
    friend bool operator==(const FolderState&, const FolderState&) = default;
};

FolderState folder_state(const fs::path& folder) {
    FolderState state;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        state.entries[entry.path().filename().string()] =
            entry.is_regular_file() ? entry.file_size() : 0;
    }
    // Writing into an existing file does not move its folder's time, so this catches entries that
    // come and go, such as a temporary file renamed or deleted before the second listing.
    state.modified = fs::last_write_time(folder);
    return state;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings a failed write to light before load runs; left to the destructor, the
    // error would go unnoticed.
    if (!out.flush()) {
        fail("cannot write the input to " + file.string());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and shared by all later ones in the process; each input truncates
    // and rewrites the same file.
    static const ScratchFolder folder;
    const fs::path file = folder.path() / ntk::settings_store::FILE_NAME;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    write_bytes(file, bytes);

    // Taken after the write, so the harness's own change to the folder is not blamed on load.
    const FolderState before = folder_state(folder.path());
    const ntk::MusicSettings settings = ntk::SettingsStore(file).load();
    const FolderState after = folder_state(folder.path());

    // Read through a byte so that a bool holding neither 0 nor 1 is seen, not assumed.
    unsigned char enabled_byte = 0;
    static_assert(sizeof settings.enabled == 1);
    std::memcpy(&enabled_byte, &settings.enabled, 1);
    if (enabled_byte > 1) {
        fail("load gave an enabled flag that is neither true nor false");
    }
    if (settings.volume < VOLUME_MIN || settings.volume > VOLUME_MAX) {
        fail("load gave volume " + std::to_string(settings.volume) + ", outside " +
             std::to_string(VOLUME_MIN) + ".." + std::to_string(VOLUME_MAX));
    }
    if (!(before == after)) {
        fail("load created, removed or resized something in the preference folder");
    }
    // An overwrite of the same length, say 5 bytes by 5 others, leaves names, sizes and folder
    // time equal, so only comparing contents shows it.
    if (read_bytes(file) != bytes) {
        fail("load changed the bytes of the preference file");
    }
    return 0;
}
