#pragma once
// A mixer that only writes down what it is asked to do.
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "audio/audio.hpp"

namespace ntk::audio::testing {

// One backend call. `tier` is the tier whose sound was named: the player loads its
// tracks in tier order, so the n-th sound loaded is tier n.
struct Call {
    std::string op;
    int channel = -1;
    int tier = 0;
    int loops = 0;
    int ms = 0;
    friend bool operator==(const Call&, const Call&) = default;
};

void PrintTo(const Call& call, std::ostream* out);

Call play(int channel, int tier, int loops, int fade_ms);
Call fadeout(int channel, int ms);
Call stop(int channel);
Call pause(int channel);
Call unpause(int channel);

// What a backend was asked, kept apart from it so a test can still read it after a
// refusing player has destroyed the backend.
struct Record {
    std::vector<std::filesystem::path> loaded;
    std::vector<Call> calls;
    std::vector<std::optional<double>> volumes;
    int open_calls = 0;
    int volume_calls = 0;
};

class RecordingBackend final : public MixerBackend {
  public:
    // `opens`: what open() answers. Loading a path in `undecodable` raises.
    explicit RecordingBackend(bool opens = true, std::set<std::filesystem::path> undecodable = {});

    bool open() override;
    Sound load(const std::filesystem::path& path) override;
    void play(int channel, Sound sound, int loops, int fade_ms) override;
    void fadeout(int channel, int ms) override;
    void stop(int channel) override;
    void pause(int channel) override;
    void unpause(int channel) override;
    void set_volume(Sound sound, double volume) override;

    // Transport calls since the last take_calls(), then forgets them.
    std::vector<Call> take_calls();
    const std::vector<std::filesystem::path>& loaded() const { return record_->loaded; }
    int open_calls() const { return record_->open_calls; }
    // set_volume calls so far, and each sound's last volume (none if never set).
    int volume_calls() const { return record_->volume_calls; }
    const std::vector<std::optional<double>>& volumes() const { return record_->volumes; }
    std::shared_ptr<const Record> record() const { return record_; }

  private:
    bool opens_;
    std::set<std::filesystem::path> undecodable_;
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

// Ten made-up paths: the recording backend never touches the files.
std::vector<std::filesystem::path> fake_tracks();

}  // namespace ntk::audio::testing
