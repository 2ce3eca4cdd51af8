/*
 * Renders notes and drum hits one sample at a time and adds them into a stereo buffer. A note
 * takes its waveform from a bank that builds each table on first request and keeps it, then passes
 * every voice through lookup, low-pass filter, envelope and pan. Drums are swept or fixed sines,
 * filtered noise or both, shaped by one percussive envelope. Rendering only adds, so a reused
 * buffer must be cleared first. The noise generator carries its state from hit to hit, which makes
 * the result depend on the order of the hits.
 */
#include "tools/music/synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ntk::synth {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
// The highest harmonic a table holds, with room for vibrato and detune above the note.
constexpr double HARMONIC_CEILING_HZ = 15000.0;
// A factor of 1.06 is about one semitone (2^(1/12) = 1.0595), which also covers the rounding of a
// fractional pitch to the nearest key.
constexpr double PITCH_HEADROOM = 1.06;
// Filter coefficients are refreshed this often; cutoff sweeps are far slower than that.
constexpr int CONTROL_INTERVAL = 16;
// 19845 Hz. It must stay below half the sample rate, where the tangent in Svf::set grows without
// bound.
constexpr double MAX_CUTOFF_HZ = 0.45 * SAMPLE_RATE;

// Relative Fourier amplitudes, with the sign carrying the phase: a saw gives 1, -1/2, 1/3 and a
// triangle 1, 0, -1/9, 0, 1/25. The overall scale does not matter because WavetableBank::table
// normalises the finished cycle.
double harmonic_amplitude(Wave wave, int k) {
    switch (wave) {
        case Wave::SINE: return k == 1 ? 1.0 : 0.0;
        case Wave::TRIANGLE:
            return k % 2 == 1 ? ((k / 2) % 2 == 0 ? 1.0 : -1.0) / (static_cast<double>(k) * k) : 0.0;
        case Wave::SAW: return (k % 2 == 1 ? 1.0 : -1.0) / k;
        case Wave::SQUARE: return k % 2 == 1 ? 1.0 / k : 0.0;
    }
    return 0.0;
}

std::int64_t to_frame(double seconds) { return std::llround(seconds * SAMPLE_RATE); }

// Interpolates linearly between two neighbouring entries. The phase counts cycles and is kept in
// 0..1 by the caller, so 0.25 reads entry 1024. The mask needs a power-of-two table size and makes
// the last entry blend into the first.
float table_lookup(const std::vector<float>& table, double phase) {
    const double position = phase * WavetableBank::TABLE_SIZE;
    const auto index = static_cast<int>(position);
    const double fraction = position - index;
    const float a = table[static_cast<std::size_t>(index & (WavetableBank::TABLE_SIZE - 1))];
    const float b = table[static_cast<std::size_t>((index + 1) & (WavetableBank::TABLE_SIZE - 1))];
    return static_cast<float>(a + (b - a) * fraction);
}

// The amplitude envelope at `t` seconds into a note whose gate closes at `gate`.
class EnvelopeShape {
public:
    // Freezes the level reached when the gate closes, so the release starts there without a jump.
    // A note that ends halfway through its attack releases from sin²(45°) = 0.5, not from the
    // sustain level.
    EnvelopeShape(const Envelope& env, double gate) : env_(env), gate_(gate), level_at_gate_(held(gate)) {}

    double at(double t) const {
        if (t < gate_) {
            return held(t);
        }
        // Clamped at 1 so that the squared fall stays at zero after the release instead of rising
        // again.
        const double x = std::min(1.0, (t - gate_) / env_.release_s);
        return level_at_gate_ * (1.0 - x) * (1.0 - x);
    }

    double length() const { return gate_ + env_.release_s; }

private:
    // The level while the gate is open. Both branches give 1 at the end of the attack, so they
    // join without a step, and a zero attack skips the division.
    double held(double t) const {
        if (t < env_.attack_s) {
            const double s = std::sin(0.5 * std::numbers::pi * t / env_.attack_s);
            return s * s;
        }
        const double decayed = std::exp(-(t - env_.attack_s) / env_.decay_s);
        return env_.sustain + (1.0 - env_.sustain) * decayed;
    }

    // Members are initialised in this order, and level_at_gate_ must stay after env_ because
    // held() reads env_ to compute it.
    Envelope env_;
    double gate_;
    double level_at_gate_;
};

// A decaying envelope with a raised-sine attack and a final fade to exactly zero.
double percussive(double t, double attack, double decay, double length) {
    if (t >= length) {
        return 0.0;
    }
    const double rise = t < attack ? std::sin(0.5 * std::numbers::pi * t / attack) : 1.0;
    // The last fifth of the length is faded on a quarter cosine, since the exponential alone never
    // reaches zero and would end in a click. With a length of 0.45 s the fade begins at 0.36 s.
    const double fade_start = 0.8 * length;
    const double fade = t < fade_start ? 1.0 : std::cos(0.5 * std::numbers::pi * (t - fade_start) / (length - fade_start));
    return rise * rise * std::exp(-t / decay) * fade;
}

}  // namespace

// Key 69 is 440 Hz and twelve keys make an octave, so 57 gives 220 Hz. Fractional keys are valid.
double midi_to_hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

StereoLoop::StereoLoop(std::int64_t frames)
    : left_(static_cast<std::size_t>(frames), 0.0F), right_(static_cast<std::size_t>(frames), 0.0F) {}

void StereoLoop::add(std::int64_t frame, float left, float right) {
    const std::int64_t n = frames();
    // The second modulo handles negative frames, for which % gives a negative remainder: with n =
    // 100, frame -1 becomes 99. The loop must hold at least one frame, as n is the divisor.
    auto index = static_cast<std::size_t>(((frame % n) + n) % n);
    left_[index] += left;
    right_[index] += right;
}

void StereoLoop::mix(const StereoLoop& other, float gain) {
    // The bound is this loop's size, so the other loop must be at least as long.
    for (std::size_t i = 0; i < left_.size(); ++i) {
        left_[i] += gain * other.left_[i];
        right_[i] += gain * other.right_[i];
    }
}

void StereoLoop::clear() {
    std::fill(left_.begin(), left_.end(), 0.0F);
    std::fill(right_.begin(), right_.end(), 0.0F);
}

// The returned reference stays valid while more tables are added, because std::map does not move
// its elements on insertion. render_note relies on this when it holds two tables at once.
const std::vector<float>& WavetableBank::table(Wave wave, int midi_note) {
    const auto key = std::make_pair(wave, midi_note);
    if (auto found = tables_.find(key); found != tables_.end()) {
        return found->second;
    }
    const double top = midi_to_hz(midi_note) * PITCH_HEADROOM;
    // For key 69, top is 466.4 Hz and 15000 / 466.4 leaves 32 harmonics. The lower limit keeps the
    // fundamental of very high notes, and the upper one keeps every harmonic below half the table
    // size.
    const int harmonics = std::clamp(static_cast<int>(HARMONIC_CEILING_HZ / top), 1, TABLE_SIZE / 2 - 1);
    std::vector<double> sine(TABLE_SIZE);
    for (int n = 0; n < TABLE_SIZE; ++n) {
        sine[static_cast<std::size_t>(n)] = std::sin(TWO_PI * n / TABLE_SIZE);
    }
    std::vector<double> cycle(TABLE_SIZE, 0.0);
    for (int k = 1; k <= harmonics; ++k) {
        // Lanczos sigma factors smooth the ringing of a cut-off harmonic series.
        const double x = std::numbers::pi * k / (harmonics + 1);
        // The factor falls from near 1 for low harmonics towards 0 at the cut: with 32 harmonics,
        // the last is scaled by about 0.03. The fundamental is left at full strength.
        const double amplitude = harmonic_amplitude(wave, k) * (k == 1 ? 1.0 : std::sin(x) / x);
        if (amplitude == 0.0) {
            continue;
        }
        for (int n = 0; n < TABLE_SIZE; ++n) {
            // Harmonic k is the same sine read k entries at a time, so sin() runs only once per
            // table entry. The product k * n stays below 8.4 million and fits an int.
            cycle[static_cast<std::size_t>(n)] += amplitude * sine[static_cast<std::size_t>((k * n) % TABLE_SIZE)];
        }
    }
    // Scales the peak to 1 whatever the wave and the number of harmonics. The fundamental is
    // always present, so the divisor is not zero.
    double largest = 0.0;
    for (const double v : cycle) {
        largest = std::max(largest, std::fabs(v));
    }
    std::vector<float> table(TABLE_SIZE);
    for (std::size_t n = 0; n < table.size(); ++n) {
        table[n] = static_cast<float>(cycle[n] / largest);
    }
    return tables_.emplace(key, std::move(table)).first->second;
}

// Recomputes the coefficients but leaves the integrator state alone, which lets the cutoff move
// during a note without a restart. The resonance is a divisor and must not be zero.
void Svf::set(double cutoff_hz, double resonance) {
    const double g = std::tan(std::numbers::pi * std::clamp(cutoff_hz, 10.0, MAX_CUTOFF_HZ) / SAMPLE_RATE);
    k_ = 1.0 / resonance;
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

// Advances the filter by one sample: v1 is the band output, v2 the low one, and the high output is
// what remains of the input. The two integrator states carry over, so each signal needs its own
// Svf, called once per sample.
Svf::Outputs Svf::process(float input) {
    const double v3 = input - ic2_;
    const double v1 = a1_ * ic1_ + a2_ * v3;
    const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    return {static_cast<float>(v2), static_cast<float>(v1), static_cast<float>(input - k_ * v1 - v2)};
}

std::pair<float, float> pan_gains(double pan) {
    // Maps -1..1 to a quarter circle, where cos² + sin² = 1 keeps the power constant; the centre
    // gives about 0.707 on each side. The clamp matters because render_note may pass a pan plus
    // spread beyond the range.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * std::numbers::pi / 4.0;
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

void render_note(StereoLoop& out, const Instrument& instrument, const Note& note, WavetableBank& bank) {
    const EnvelopeShape envelope(instrument.amp, note.length_s);
    // The nearest key only selects the table. The exact pitch comes from base_hz, so fractional
    // notes still sound in tune.
    const auto midi_index = static_cast<int>(std::lround(note.midi));
    const std::vector<float>& wave = bank.table(instrument.wave, midi_index);
    const std::vector<float>& sine = bank.table(Wave::SINE, midi_index);
    const double base_hz = midi_to_hz(note.midi);
    // The cutoff is unscaled at middle C (261.63 Hz). With key_track at 0.5, a note one octave
    // higher multiplies it by 2^0.5, about 1.41.
    const double tracking = std::pow(base_hz / 261.63, instrument.key_track);

    const int voices = instrument.detune_cents > 0.0 ? 2 : 1;
    struct Voice {
        double phase;
        double step;
        float left;
        float right;
        Svf filter;
    };
    std::vector<Voice> osc;
    for (int v = 0; v < voices; ++v) {
        // Two voices sit on either side of the note: detune_cents of 6 scales them by about 0.9965
        // and 1.0035, leaving the note's centre pitch in place.
        const double side = voices == 1 ? 0.0 : (v == 0 ? -1.0 : 1.0);
        const double hz = base_hz * std::pow(2.0, side * instrument.detune_cents / 1200.0);
        const auto [left, right] = pan_gains(instrument.pan + side * instrument.spread);
        // The two oscillators start apart in phase so their sum does not spike at the onset.
        osc.push_back({v * 0.31, hz / SAMPLE_RATE, left, right, Svf{}});
    }

    // Dividing by the square root of the voice count keeps the power of two detuned voices near
    // that of one.
    const float level = static_cast<float>(instrument.gain * note.velocity / std::sqrt(static_cast<double>(voices)));
    const std::int64_t start = to_frame(note.start_s);
    const std::int64_t length = to_frame(envelope.length());
    const double vibrato_depth = instrument.vibrato_cents * std::numbers::ln2 / 1200.0;
    for (std::int64_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / SAMPLE_RATE;
        // Frame 0 always passes this test, so the filters have coefficients before their first
        // sample; they start out with zeros, which would silence the low output.
        if (n % CONTROL_INTERVAL == 0) {
            const double boost = instrument.cutoff_boost_hz * std::exp(-t / instrument.cutoff_decay_s);
            const double cutoff = (instrument.cutoff_hz + boost) * tracking * (0.7 + 0.3 * note.velocity);
            for (Voice& voice : osc) {
                voice.filter.set(cutoff, instrument.resonance);
            }
        }
        double bend = 1.0;
        if (instrument.vibrato_cents > 0.0 && t > instrument.vibrato_delay_s) {
            const double since = t - instrument.vibrato_delay_s;
            // The vibrato starts at zero on its sine and grows to full depth over 0.4 s, so the
            // pitch does not jump when the delay ends.
            bend += vibrato_depth * std::min(1.0, since / 0.4) * std::sin(TWO_PI * instrument.vibrato_hz * since);
        }
        const float amp = level * static_cast<float>(envelope.at(t));
        float left = 0.0F;
        float right = 0.0F;
        for (Voice& voice : osc) {
            float sample = table_lookup(wave, voice.phase);
            if (instrument.sine_blend > 0.0) {
                // Both tables are read at the same phase and start with a positive fundamental, so
                // the blend reinforces it rather than cancelling it.
                sample = static_cast<float>((1.0 - instrument.sine_blend) * sample +
                                            instrument.sine_blend * table_lookup(sine, voice.phase));
            }
            const float filtered = voice.filter.process(sample).low * amp;
            left += filtered * voice.left;
            right += filtered * voice.right;
            voice.phase += voice.step * bend;
            // Keeps the phase in 0..1, as table_lookup expects.
            voice.phase -= std::floor(voice.phase);
        }
        out.add(start + n, left, right);
    }
}

// A 32-bit xorshift step. Zero would map to itself for ever, hence the constructor's replacement
// of a zero seed. Dividing by 2^31 and subtracting 1 centres the range: a state of 2^31 gives 0.
float Noise::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ / 2147483648.0 - 1.0);
}

namespace {

// Lengths at a ring of 1. The renderers and hit_length_s share them, so the reported length
// matches what is written.
constexpr double KICK_LENGTH_S = 0.45;
constexpr double SNARE_LENGTH_S = 0.32;
constexpr double HAT_LENGTH_S = 0.12;
constexpr double CRASH_LENGTH_S = 2.5;
constexpr double TOM_LENGTH_S = 0.7;

void render_kick(StereoLoop& out, std::int64_t start, double velocity, std::pair<float, float> pan, double ring) {
    const double length = KICK_LENGTH_S * ring;
    double phase = 0.0;
    for (std::int64_t n = 0; n < to_frame(length); ++n) {
        const double t = static_cast<double>(n) / SAMPLE_RATE;
        // The pitch drops from 133 Hz towards 48 Hz and has reached about 79 Hz after 35 ms.
        // Because it moves, the phase is summed step by step rather than computed from t.
        const double hz = 48.0 + 85.0 * std::exp(-t / 0.035);
        phase += hz / SAMPLE_RATE;
        const double body = std::sin(TWO_PI * phase) * percussive(t, 0.002, 0.16 * ring, length);
        const auto s = static_cast<float>(velocity * body);
        out.add(start + n, s * pan.first, s * pan.second);
    }
}

void render_snare(StereoLoop& out, std::int64_t start, double velocity, std::pair<float, float> pan, Noise& noise,
                  double ring) {
    const double length = SNARE_LENGTH_S * ring;
    Svf band;
    band.set(3200.0, 0.5);
    Svf soften;
    soften.set(9000.0, 0.6);
    for (std::int64_t n = 0; n < to_frame(length); ++n) {
        const double t = static_cast<double>(n) / SAMPLE_RATE;
        const double tone = 0.55 * std::sin(TWO_PI * 185.0 * t) + 0.3 * std::sin(TWO_PI * 330.0 * t);
        const double hiss = soften.process(band.process(noise.next()).band).low;
        // The tone decays faster than the hiss, so the noise makes up the tail.
        const double s = tone * percussive(t, 0.001, 0.05 * ring, length) +
                         1.3 * hiss * percussive(t, 0.001, 0.09 * ring, length);
        const auto v = static_cast<float>(velocity * s);
        out.add(start + n, v * pan.first, v * pan.second);
    }
}

void render_noise_burst(StereoLoop& out, std::int64_t start, double velocity, std::pair<float, float> pan,
                        Noise& noise, double low_cut_hz, double high_cut_hz, double decay, double length) {
    Svf low_cut;
    low_cut.set(low_cut_hz, 0.6);
    Svf high_cut;
    high_cut.set(high_cut_hz, 0.6);
    for (std::int64_t n = 0; n < to_frame(length); ++n) {
        const double t = static_cast<double>(n) / SAMPLE_RATE;
        // The high-pass removes what lies below low_cut_hz and the low-pass softens the top. Hat
        // and crash differ only in these corners, the decay and the length.
        const double s = high_cut.process(low_cut.process(noise.next()).high).low * percussive(t, 0.001, decay, length);
        const auto v = static_cast<float>(velocity * s);
        out.add(start + n, v * pan.first, v * pan.second);
    }
}

void render_tom(StereoLoop& out, std::int64_t start, double velocity, std::pair<float, float> pan, double midi,
                Noise& noise, double ring) {
    const double length = TOM_LENGTH_S * ring;
    const double hz = midi_to_hz(midi);
    Svf thump;
    thump.set(700.0, 0.5);
    double phase = 0.0;
    for (std::int64_t n = 0; n < to_frame(length); ++n) {
        const double t = static_cast<double>(n) / SAMPLE_RATE;
        // Starts a quarter above the pitch and settles with a 40 ms time constant: key 45 begins
        // at 137.5 Hz and falls to 110 Hz.
        phase += hz * (1.0 + 0.25 * std::exp(-t / 0.04)) / SAMPLE_RATE;
        const double body = std::sin(TWO_PI * phase) + 0.35 * std::sin(TWO_PI * 1.5 * phase + 0.5);
        const double s = body * percussive(t, 0.002, 0.22 * ring, length) +
                         0.6 * thump.process(noise.next()).low * percussive(t, 0.001, 0.03 * ring, length);
        const auto v = static_cast<float>(velocity * s);
        out.add(start + n, v * pan.first, v * pan.second);
    }
}

}  // namespace

// Every drum but the kick draws one noise value per frame from the shared generator, so adding,
// reordering or lengthening such a hit changes the noise of those after it.
void render_hit(StereoLoop& out, const Hit& hit, Noise& noise) {
    const std::int64_t start = to_frame(hit.start_s);
    const auto pan = pan_gains(hit.pan);
    switch (hit.drum) {
        case Drum::KICK: render_kick(out, start, hit.velocity, pan, hit.ring); break;
        case Drum::SNARE: render_snare(out, start, hit.velocity, pan, noise, hit.ring); break;
        case Drum::HAT:
            render_noise_burst(out, start, hit.velocity, pan, noise, 7000.0, 13000.0, 0.025 * hit.ring, HAT_LENGTH_S * hit.ring);
            break;
        case Drum::CRASH:
            render_noise_burst(out, start, hit.velocity, pan, noise, 4000.0, 10000.0, 0.6 * hit.ring, CRASH_LENGTH_S * hit.ring);
            break;
        case Drum::TOM: render_tom(out, start, hit.velocity, pan, hit.midi, noise, hit.ring); break;
    }
}

double hit_length_s(const Hit& hit) {
    switch (hit.drum) {
        case Drum::KICK: return KICK_LENGTH_S * hit.ring;
        case Drum::SNARE: return SNARE_LENGTH_S * hit.ring;
        case Drum::HAT: return HAT_LENGTH_S * hit.ring;
        case Drum::CRASH: return CRASH_LENGTH_S * hit.ring;
        case Drum::TOM: return TOM_LENGTH_S * hit.ring;
    }
    // Reached only by a value outside the enumeration.
    return 0.0;
}

}  // namespace ntk::synth
