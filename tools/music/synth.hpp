#pragma once
// The instruments: band-limited wavetable oscillators through a filter and an
// envelope, and a small kit of synthesised drums. Everything is written into a stereo
// loop whose writes past the end wrap to the start, so note tails carry over the loop.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ntk::synth {

inline constexpr int SAMPLE_RATE = 44100;

double midi_to_hz(double midi);

class StereoLoop {
public:
    explicit StereoLoop(std::int64_t frames);

    std::int64_t frames() const { return static_cast<std::int64_t>(left_.size()); }
    // Adds to the frame at `frame` modulo the loop length.
    void add(std::int64_t frame, float left, float right);
    // Adds `gain` times another loop of the same length.
    void mix(const StereoLoop& other, float gain);
    void clear();

    std::vector<float>& left() { return left_; }
    std::vector<float>& right() { return right_; }
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

private:
    std::vector<float> left_;
    std::vector<float> right_;
};

enum class Wave { SINE, TRIANGLE, SAW, SQUARE };

// One cycle of each wave per note, holding only the harmonics that stay well below the
// Nyquist frequency at that pitch, so no note aliases.
class WavetableBank {
public:
    static constexpr int TABLE_SIZE = 4096;
    const std::vector<float>& table(Wave wave, int midi_note);

private:
    std::map<std::pair<Wave, int>, std::vector<float>> tables_;
};

// Attack rises on a raised-sine curve, decay falls exponentially to the sustain level,
// and the release lands on zero with zero slope: no envelope edge can click.
struct Envelope {
    double attack_s = 0.01;
    double decay_s = 0.2;
    double sustain = 0.7;
    double release_s = 0.1;
};

struct Instrument {
    Wave wave = Wave::SAW;
    double sine_blend = 0.0;  // a sine at the fundamental mixed in, for body
    Envelope amp;
    // A resonant low-pass whose cutoff starts `cutoff_boost_hz` above `cutoff_hz` and
    // falls back over `cutoff_decay_s`; cutoffs follow the pitch by `key_track` octaves per octave.
    double cutoff_hz = 2000.0;
    double cutoff_boost_hz = 0.0;
    double cutoff_decay_s = 0.2;
    double key_track = 0.5;
    double resonance = 0.7;
    // With a detune, two oscillators sound this many cents apart, spread across the stereo field.
    double detune_cents = 0.0;
    double spread = 0.0;
    double vibrato_cents = 0.0;
    double vibrato_hz = 5.0;
    double vibrato_delay_s = 0.25;
    double gain = 1.0;
    double pan = 0.0;  // -1 left .. 1 right
};

struct Note {
    double start_s = 0.0;
    double length_s = 0.0;  // until the release begins
    double midi = 60.0;
    double velocity = 1.0;
};

void render_note(StereoLoop& out, const Instrument& instrument, const Note& note, WavetableBank& bank);

enum class Drum { KICK, SNARE, HAT, TOM, CRASH };

struct Hit {
    double start_s = 0.0;
    Drum drum = Drum::KICK;
    double velocity = 1.0;
    double pan = 0.0;
    double midi = 45.0;  // the pitch of a tom
    double ring = 1.0;   // scales how long the drum rings: its decay and its length
};

// A fixed-seed noise source, so the drums sound the same on every run.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed == 0 ? 1U : seed) {}
    float next();  // uniform in -1..1

private:
    std::uint32_t state_;
};

void render_hit(StereoLoop& out, const Hit& hit, Noise& noise);

// How long a hit sounds, until its envelope reaches zero.
double hit_length_s(const Hit& hit);

// Constant-power panning gains.
std::pair<float, float> pan_gains(double pan);

// A state-variable filter (trapezoidal integration), stable under fast cutoff changes.
class Svf {
public:
    void set(double cutoff_hz, double resonance);
    struct Outputs {
        float low;
        float band;
        float high;
    };
    Outputs process(float input);

private:
    double a1_ = 0.0;
    double a2_ = 0.0;
    double a3_ = 0.0;
    double k_ = 1.0;
    double ic1_ = 0.0;
    double ic2_ = 0.0;
};

}  // namespace ntk::synth
