/*
 * Notes the requests made to a mixer instead of making sound, so that tests can compare them. The
 * free functions build the expected calls, and the members of the same names append the actual
 * ones to a record held by shared pointer.
 */
#include "tests/audio/recording_backend.hpp"

#include <stdexcept>
#include <utility>

namespace ntk::audio::testing {

// GoogleTest finds this function by its name and uses it to print a call when a comparison fails.
void PrintTo(const Call& call, std::ostream* out) {
    *out << call.op << "(channel " << call.channel;
    if (call.op == "play") {
        *out << ", tier " << call.tier << ", loops " << call.loops << ", fade " << call.ms;
    } else if (call.op == "fadeout") {
        *out << ", " << call.ms << " ms";
    }
    *out << ")";
}

Call play(int channel, int tier, int loops, int fade_ms) {
    return {"play", channel, tier, loops, fade_ms};
}
Call fadeout(int channel, int ms) {
    return {"fadeout", channel, 0, 0, ms};
}
Call stop(int channel) {
    return {"stop", channel};
}
Call pause(int channel) {
    return {"pause", channel};
}
Call unpause(int channel) {
    return {"unpause", channel};
}

RecordingBackend::RecordingBackend(bool opens, std::set<std::filesystem::path> undecodable)
    : opens_(opens), undecodable_(std::move(undecodable)) {}

bool RecordingBackend::open() {
    ++record_->open_calls;
    return opens_;
}

Sound RecordingBackend::load(const std::filesystem::path& path) {
    // Throws before anything is noted, so a failed load uses up no sound id.
    if (undecodable_.contains(path)) {
        throw std::runtime_error("not an Ogg Vorbis stream: " + path.string());
    }
    record_->loaded.push_back(path);
    // Keeps one volume slot per loaded sound, because an id indexes both lists.
    record_->volumes.emplace_back();
    return Sound{record_->loaded.size() - 1};
}

void RecordingBackend::play(int channel, Sound sound, int loops, int fade_ms) {
    // Ids start at 0 and tiers at 1. The namespace is spelled out because the member hides the
    // free function.
    record_->calls.push_back(
        testing::play(channel, static_cast<int>(sound.id) + 1, loops, fade_ms));
}
void RecordingBackend::fadeout(int channel, int ms) {
    record_->calls.push_back(testing::fadeout(channel, ms));
}
void RecordingBackend::stop(int channel) {
    record_->calls.push_back(testing::stop(channel));
}
void RecordingBackend::pause(int channel) {
    record_->calls.push_back(testing::pause(channel));
}
void RecordingBackend::unpause(int channel) {
    record_->calls.push_back(testing::unpause(channel));
}

void RecordingBackend::set_volume(Sound sound, double volume) {
    ++record_->volume_calls;
    // at() throws for an id that was never loaded.
    record_->volumes.at(sound.id) = volume;
}

std::vector<Call> RecordingBackend::take_calls() {
    return std::exchange(record_->calls, {});
}

std::vector<std::filesystem::path> fake_tracks() {
    return music_tiers::track_paths("/nowhere/music");
}

}  // namespace ntk::audio::testing
