// ntk-sound-gen OUT_DIR [NAME ...]: makes the sound effects (or only the named ones) as
// WAV files in OUT_DIR, one per name of sound_names.hpp ("clear_4.wav" for CLEAR_4).
// The output depends on nothing but this program, so every build ships the same bytes.
#include "tools/music/levels.hpp"
#include "tools/music/ogg_codec.hpp"
#include "tools/music/sound_limits.hpp"
#include "audio/sound_names.hpp"
#include "tools/music/sounds.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ntk::sound_names::Sound;

// Without names after OUT_DIR, returns all sounds. Otherwise keeps the order of the arguments, and
// a name given twice is made twice. An unknown name throws, which main reports.
std::vector<Sound> sounds_from(int argc, char** argv) {
    const auto all = ntk::sound_names::all_sounds();
    if (argc <= 2) {
        return {all.begin(), all.end()};
    }
    std::vector<Sound> sounds;
    for (int i = 2; i < argc; ++i) {
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](Sound s) { return ntk::sound_names::name(s) == argv[i]; });
        if (found == all.end()) {
            throw std::invalid_argument(std::string("no sound is named ") + argv[i]);
        }
        sounds.push_back(*found);
    }
    return sounds;
}

}  // namespace

// Returns 0 on success, 1 when anything throws and 2 when OUT_DIR is not given. Files written
// before a failure stay in place.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ntk-sound-gen OUT_DIR [NAME ...]\n");
        return 2;
    }
    try {
        const std::filesystem::path out_dir = argv[1];
        std::filesystem::create_directories(out_dir);
        const auto started = std::chrono::steady_clock::now();
        // The whole list is built before the first pass, so a misspelt name stops the run before
        // any sound is written, though OUT_DIR has been created by then.
        for (const Sound sound : sounds_from(argc, argv)) {
            const ntk::mastering::SoundMaster made = ntk::sounds::make(sound);
            const std::string file = ntk::sound_names::file_name(sound);
            ntk::ogg_codec::write_file(out_dir / file, made.wav);
            // The onset is measured again from the finished samples, with the same threshold that
            // sound_check uses, so the printed figure can be held against its limit.
            std::printf("%-18s %.3f s, onset %.1f ms, peak %.2f dBFS, loudness %.2f LUFS (target %.1f)\n", file.c_str(),
                        static_cast<double>(made.pcm.frames()) / made.pcm.rate,
                        1000.0 * ntk::levels::onset_seconds(made.pcm, ntk::sound_limits::ONSET_BELOW_PEAK_DB),
                        made.peak_dbfs, made.loudness_lufs, ntk::sound_limits::target_lufs(sound));
        }
        // The steady clock is not moved by changes to the system time. The figure is only printed
        // and does not enter the files.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        std::printf("made in %.2f s\n", took.count());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ntk-sound-gen: %s\n", error.what());
        return 1;
    }
    return 0;
}
