#pragma once
// A sound backend that only writes down what it is asked, for tests of what the sound
// player does and of what drives it.
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio.hpp"

namespace ntk::testing {

// What a sound backend was asked: the files loaded in order, the sounds started (by the
// file each came from) and each sound's last volume.
struct SoundRecord {
    std::vector<std::filesystem::path> loaded;
    std::vector<std::filesystem::path> played;
    std::vector<std::optional<double>> volumes;
};

// A backend that only writes down what it is asked. Loading a file in `unloadable`
// raises, as a missing or damaged file does; with `fails_on_play` starting a sound
// raises, as a device that went away does.
class RecordingSounds final : public audio::SoundBackend {
  public:
    explicit RecordingSounds(std::shared_ptr<SoundRecord> record, bool opens = true,
                             std::set<std::string> unloadable = {}, bool fails_on_play = false)
        : record_(std::move(record)),
          opens_(opens),
          unloadable_(std::move(unloadable)),
          fails_on_play_(fails_on_play) {}

    bool open() override { return opens_; }
    audio::Sound load(const std::filesystem::path& path) override {
        if (unloadable_.contains(path.filename().string())) {
            throw std::runtime_error("not a sound");
        }
        record_->loaded.push_back(path);
        record_->volumes.emplace_back();
        return audio::Sound{record_->loaded.size() - 1};
    }
    void play(audio::Sound sound) override {
        if (fails_on_play_) {
            throw std::runtime_error("the device is gone");
        }
        record_->played.push_back(record_->loaded.at(sound.id));
    }
    void set_volume(audio::Sound sound, double volume) override {
        record_->volumes.at(sound.id) = volume;
    }

  private:
    std::shared_ptr<SoundRecord> record_;
    bool opens_;
    std::set<std::string> unloadable_;
    bool fails_on_play_;
};

}  // namespace ntk::testing
