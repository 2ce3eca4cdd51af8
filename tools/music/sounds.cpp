#include "tools/music/sounds.hpp"

#include "tools/music/anthem.hpp"
#include "tools/music/effects.hpp"
#include "tools/music/instruments.hpp"
#include "tools/music/sound_limits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ntk::sounds {

namespace {

using synth::Drum;
using synth::Hit;
using synth::Instrument;
using synth::Note;
using synth::StereoLoop;

// Pitches are semitones above the home tonic, as in the anthem's score.
constexpr int TONIC = 0;
constexpr int SECOND = 2;
constexpr int THIRD = 3;  // minor
constexpr int MAJOR_THIRD = 4;
constexpr int FOURTH = 5;
constexpr int FIFTH = 7;
constexpr int SIXTH = 8;  // minor
constexpr int LEADING_TONE = 11;
constexpr int OCTAVE = 12;

// The anthem starts and ends in the first tier's key; the sounds stay there.
int home_midi() { return anthem::plan_for(1).tonic_midi; }

// The drums' noise source starts from the same seed for every sound.
constexpr std::uint32_t NOISE_SEED = 0x51a7e5edU;
constexpr double ROOM_DAMPING = 0.3;
constexpr double ROOM_PRE_DELAY_S = 0.02;
// The music's room is larger (0.84); a short sound keeps a smaller one, so its tail
// is over before the sound ends.
constexpr double ROOM_SIZE = 0.7;
constexpr double RUMBLE_HZ = 30.0;

// One instrument's notes, and how much of them goes into the room.
struct Part {
    Instrument instrument;
    std::vector<Note> notes;
    float room = 0.0F;
};

struct Score {
    double seconds = 0.0;
    std::vector<Part> parts;
    std::vector<Hit> hits;
    float hits_room = 0.0F;
};

// The band's instrument with a quicker attack, so the sound speaks at once, in the
// middle of the stereo field.
Instrument quick(Instrument instrument, double attack_s) {
    instrument.amp.attack_s = attack_s;
    instrument.pan = 0.0;
    return instrument;
}

// The instrument plucked: no sustain, a short decay and release.
Instrument plucked(Instrument instrument, double decay_s, double release_s) {
    instrument = quick(instrument, 0.001);
    instrument.amp.decay_s = decay_s;
    instrument.amp.sustain = 0.0;
    instrument.amp.release_s = release_s;
    return instrument;
}

Note note(double start_s, double gate_s, int pitch, double velocity = 1.0) {
    return {start_s, gate_s, static_cast<double>(home_midi() + pitch), velocity};
}

// The same gate for every pitch, each `step_s` after the one before.
std::vector<Note> run(double start_s, double step_s, double gate_s, std::initializer_list<int> pitches,
                      double velocity = 1.0) {
    std::vector<Note> notes;
    double at = start_s;
    for (const int pitch : pitches) {
        notes.push_back(note(at, gate_s, pitch, velocity));
        at += step_s;
    }
    return notes;
}

// The same gate for every pitch, all at once.
std::vector<Note> chord(double start_s, double gate_s, std::initializer_list<int> pitches, double velocity = 1.0) {
    return run(start_s, 0.0, gate_s, pitches, velocity);
}

Hit drum(double start_s, Drum kind, double velocity, double ring, int pitch = -OCTAVE) {
    return {start_s, kind, velocity, 0.0, static_cast<double>(home_midi() + pitch), ring};
}

// ---------------------------------------------------------------------------
// The cues.

// A tap of the counter-melody's triangle on the octave, with a breath of hat.
Score move() {
    return {0.06, {{plucked(instruments::counter(), 0.015, 0.02), {note(0.0, 0.01, OCTAVE)}, 0.05F}},
            {drum(0.0, Drum::HAT, 0.5, 0.4)}, 0.05F};
}

// The bass plucked low, shorter still: a step down.
Score soft_drop() {
    return {0.05, {{plucked(instruments::bass(), 0.012, 0.015), {note(0.0, 0.01, TONIC - 2 * OCTAVE)}, 0.0F}},
            {drum(0.0, Drum::HAT, 0.3, 0.25)}, 0.0F};
}

// Two quick plucks of the arpeggio's square, up a fourth: a flick.
Score rotate() {
    return {0.12, {{plucked(instruments::arpeggio(), 0.03, 0.03), run(0.0, 0.04, 0.025, {FIFTH, OCTAVE}), 0.15F}}, {},
            0.0F};
}

// Two voices trade places: the reed falls a third while the triangle climbs it.
Score hold() {
    return {0.24,
            {{quick(instruments::reed(), 0.003), run(0.0, 0.07, 0.06, {FIFTH, THIRD}), 0.25F},
             {quick(instruments::counter(), 0.003), run(0.0, 0.07, 0.06, {THIRD, FIFTH}, 0.8), 0.25F}},
            {drum(0.0, Drum::HAT, 0.3, 0.5)},
            0.1F};
}

// The kick, and a tom that sinks and rings on the further the piece fell.
Score hard_drop_short() {
    return {0.25, {}, {drum(0.0, Drum::KICK, 1.0, 0.5), drum(0.0, Drum::TOM, 0.5, 0.3, TONIC - OCTAVE),
                       drum(0.0, Drum::HAT, 0.3, 0.5)},
            0.1F};
}

Score hard_drop_medium() {
    return {0.4,
            {{plucked(instruments::bass(), 0.12, 0.08), {note(0.0, 0.05, TONIC - 3 * OCTAVE)}, 0.1F}},
            {drum(0.0, Drum::KICK, 1.0, 0.8), drum(0.0, Drum::TOM, 0.6, 0.5, FIFTH - 2 * OCTAVE),
             drum(0.0, Drum::SNARE, 0.35, 0.6)},
            0.15F};
}

Score hard_drop_long() {
    return {0.6,
            {{plucked(instruments::bass(), 0.25, 0.12), {note(0.0, 0.1, TONIC - 3 * OCTAVE)}, 0.15F}},
            {drum(0.0, Drum::KICK, 1.0, 1.2), drum(0.0, Drum::TOM, 0.7, 0.8, TONIC - 2 * OCTAVE),
             drum(0.0, Drum::SNARE, 0.4, 0.8), drum(0.0, Drum::CRASH, 0.15, 0.2)},
            0.25F};
}

// A tom struck high and damped at once: a clack.
Score lock() {
    return {0.12, {}, {drum(0.0, Drum::TOM, 0.6, 0.12, TONIC), drum(0.0, Drum::HAT, 0.3, 0.5)}, 0.1F};
}

// The clears climb the home chord, more of it and more layers for every row.
Score clear_1() {
    return {0.35, {{plucked(instruments::arpeggio(), 0.08, 0.06), run(0.0, 0.06, 0.05, {TONIC, FIFTH}), 0.3F}},
            {drum(0.0, Drum::HAT, 0.4, 1.0)}, 0.2F};
}

Score clear_2() {
    return {0.5,
            {{plucked(instruments::arpeggio(), 0.08, 0.06), run(0.0, 0.045, 0.045, {TONIC, THIRD, FIFTH, OCTAVE}), 0.3F},
             {quick(instruments::counter(), 0.003), chord(0.135, 0.2, {FIFTH, OCTAVE}, 0.8), 0.3F}},
            {drum(0.0, Drum::HAT, 0.4, 1.0), drum(0.09, Drum::HAT, 0.3, 1.0), drum(0.135, Drum::HAT, 0.3, 1.0)},
            0.2F};
}

Score clear_3() {
    return {0.7,
            {{quick(instruments::reed(), 0.002), run(0.0, 0.04, 0.05, {TONIC, THIRD, FIFTH, OCTAVE, OCTAVE + THIRD}), 0.35F},
             {quick(instruments::stab(), 0.002), chord(0.16, 0.1, {TONIC - OCTAVE, THIRD - OCTAVE, FIFTH - OCTAVE}), 0.3F}},
            {drum(0.0, Drum::SNARE, 0.35, 0.6), drum(0.16, Drum::KICK, 0.5, 0.6), drum(0.16, Drum::HAT, 0.3, 1.0)},
            0.2F};
}

// The four-row clear is the anthem's own opening in brass, the march's "tum-ta TUM",
// landing on the major chord with a crash.
Score clear_4() {
    constexpr double STEP = 0.075;  // a sixteenth
    const auto fanfare = [](int octave) {
        return std::vector<Note>{note(0.0, 2.7 * STEP, -FOURTH + octave), note(3 * STEP, 0.8 * STEP, -FOURTH + octave),
                                 note(4 * STEP, 6 * STEP, TONIC + octave)};
    };
    return {0.95,
            {{quick(instruments::brass(), 0.003), fanfare(0), 0.35F},
             {quick(instruments::horn(), 0.004), fanfare(-OCTAVE), 0.3F},
             {quick(instruments::brass(), 0.01), chord(4 * STEP, 6 * STEP, {MAJOR_THIRD, FIFTH}, 0.8), 0.35F},
             {quick(instruments::stab(), 0.002), chord(4 * STEP, 3 * STEP, {TONIC - OCTAVE, MAJOR_THIRD - OCTAVE, FIFTH - OCTAVE}), 0.3F}},
            {drum(0.0, Drum::SNARE, 0.3, 0.6), drum(2 * STEP, Drum::SNARE, 0.2, 0.5), drum(3 * STEP, Drum::SNARE, 0.3, 0.5),
             drum(4 * STEP, Drum::KICK, 0.9, 1.0), drum(4 * STEP, Drum::CRASH, 0.25, 0.35),
             drum(4 * STEP, Drum::TOM, 0.4, 0.6, TONIC - 2 * OCTAVE)},
            0.25F};
}

// The flute runs up the harmonic minor to the octave and the arpeggio sparkles above it.
Score level_up() {
    constexpr double STEP = 0.045;
    std::vector<Note> scale = run(0.0, STEP, 0.04, {TONIC, SECOND, THIRD, FOURTH, FIFTH, SIXTH, LEADING_TONE});
    scale.push_back(note(7 * STEP, 0.3, OCTAVE));
    std::vector<Hit> hits;
    for (int i = 0; i < 8; ++i) {
        hits.push_back(drum(i * STEP, Drum::HAT, 0.2 + 0.03 * i, 0.6));
    }
    hits.push_back(drum(7 * STEP, Drum::KICK, 0.5, 0.6));
    return {0.9,
            {{quick(instruments::flute(), 0.002), scale, 0.35F},
             {plucked(instruments::arpeggio(), 0.1, 0.08), run(8 * STEP, 0.04, 0.04, {OCTAVE, OCTAVE + FIFTH, 2 * OCTAVE}, 0.7), 0.4F},
             {quick(instruments::counter(), 0.01), {note(8 * STEP, 0.25, FIFTH, 0.7)}, 0.35F}},
            hits,
            0.2F};
}

// A low drum, then the tune falls through the minor cadence to the tonic over a
// darkening chord.
Score game_over() {
    const auto line = [](int octave, double velocity) {
        return std::vector<Note>{note(0.0, 0.22, FIFTH + octave, velocity), note(0.25, 0.22, THIRD + octave, velocity),
                                 note(0.5, 0.22, SECOND + octave, velocity),
                                 note(0.75, 0.2, LEADING_TONE - OCTAVE + octave, velocity),
                                 note(1.0, 0.45, TONIC + octave, velocity)};
    };
    return {1.8,
            {{quick(instruments::flute(), 0.003), line(0, 1.0), 0.4F},
             {quick(instruments::horn(), 0.004), line(-OCTAVE, 0.8), 0.35F},
             {instruments::pad(), chord(1.0, 0.45, {TONIC - OCTAVE, THIRD - OCTAVE, FIFTH - OCTAVE}, 0.8), 0.5F},
             {quick(instruments::bass(), 0.003),
              {note(0.0, 0.4, TONIC - 2 * OCTAVE), note(0.5, 0.4, FIFTH - 3 * OCTAVE), note(1.0, 0.45, TONIC - 3 * OCTAVE)},
              0.1F}},
            {drum(0.0, Drum::TOM, 0.8, 1.0, TONIC - 2 * OCTAVE), drum(0.0, Drum::KICK, 0.6, 1.0)},
            0.2F};
}

// The flute steps down a fifth to rest; resuming, it steps back up.
Score pause() {
    return {0.35, {{quick(instruments::flute(), 0.002), run(0.0, 0.12, 0.1, {FIFTH, TONIC}), 0.35F}},
            {drum(0.0, Drum::HAT, 0.2, 0.5)}, 0.1F};
}

Score resume() {
    return {0.35, {{quick(instruments::flute(), 0.002), run(0.0, 0.12, 0.1, {TONIC, FIFTH}), 0.35F}},
            {drum(0.0, Drum::HAT, 0.2, 0.5)}, 0.1F};
}

// The arpeggio's square, one short pluck.
Score menu_move() {
    return {0.07, {{plucked(instruments::arpeggio(), 0.02, 0.02), {note(0.0, 0.015, FIFTH)}, 0.1F}}, {}, 0.0F};
}

// The march's chord stab over the bass, and a pluck on the octave.
Score menu_confirm() {
    return {0.35,
            {{quick(instruments::stab(), 0.002), chord(0.0, 0.08, {TONIC, THIRD, FIFTH}), 0.25F},
             {plucked(instruments::arpeggio(), 0.08, 0.06), {note(0.06, 0.05, OCTAVE)}, 0.25F},
             {quick(instruments::bass(), 0.002), {note(0.0, 0.1, TONIC - 2 * OCTAVE)}, 0.1F}},
            {drum(0.0, Drum::KICK, 0.4, 0.5)},
            0.1F};
}

Score score_for(Sound sound) {
    switch (sound) {
        case Sound::MOVE: return move();
        case Sound::ROTATE: return rotate();
        case Sound::HOLD: return hold();
        case Sound::SOFT_DROP: return soft_drop();
        case Sound::HARD_DROP_SHORT: return hard_drop_short();
        case Sound::HARD_DROP_MEDIUM: return hard_drop_medium();
        case Sound::HARD_DROP_LONG: return hard_drop_long();
        case Sound::LOCK: return lock();
        case Sound::CLEAR_1: return clear_1();
        case Sound::CLEAR_2: return clear_2();
        case Sound::CLEAR_3: return clear_3();
        case Sound::CLEAR_4: return clear_4();
        case Sound::LEVEL_UP: return level_up();
        case Sound::GAME_OVER: return game_over();
        case Sound::PAUSE: return pause();
        case Sound::RESUME: return resume();
        case Sound::MENU_MOVE: return menu_move();
        case Sound::MENU_CONFIRM: return menu_confirm();
    }
    return move();
}

// Runs `effect` once over `input`, from silence: a sound is no loop.
template <typename Effect>
StereoLoop run_once(const StereoLoop& input, Effect& effect) {
    StereoLoop output(input.frames());
    for (std::size_t i = 0; i < input.left().size(); ++i) {
        effect.process(input.left()[i], input.right()[i], output.left()[i], output.right()[i]);
    }
    return output;
}

// Long enough for the sound and every note and hit in it to end, so that none wraps
// round to the start.
std::int64_t frames_for(const Score& score) {
    double end = score.seconds;
    for (const Part& p : score.parts) {
        for (const Note& n : p.notes) {
            end = std::max(end, n.start_s + n.length_s + p.instrument.amp.release_s);
        }
    }
    for (const Hit& hit : score.hits) {
        end = std::max(end, hit.start_s + synth::hit_length_s(hit));
    }
    constexpr std::int64_t ROUNDING_FRAMES = 2;
    return std::llround(end * synth::SAMPLE_RATE) + ROUNDING_FRAMES;
}

StereoLoop render(const Score& score) {
    const std::int64_t frames = frames_for(score);
    StereoLoop dry(frames);
    StereoLoop room(frames);
    StereoLoop part(frames);
    synth::WavetableBank bank;
    for (const Part& p : score.parts) {
        for (const Note& n : p.notes) {
            synth::render_note(part, p.instrument, n, bank);
        }
        dry.mix(part, 1.0F);
        room.mix(part, p.room);
        part.clear();
    }
    synth::Noise noise(NOISE_SEED);
    for (const Hit& hit : score.hits) {
        synth::render_hit(part, hit, noise);
    }
    dry.mix(part, 1.0F);
    room.mix(part, score.hits_room);
    effects::Reverb reverb(ROOM_SIZE, ROOM_DAMPING, ROOM_PRE_DELAY_S);
    dry.mix(run_once(room, reverb), 1.0F);
    effects::HighPass rumble(RUMBLE_HZ);
    return run_once(dry, rumble);
}

}  // namespace

double length_seconds(Sound sound) { return score_for(sound).seconds; }

StereoLoop render(Sound sound) { return render(score_for(sound)); }

mastering::SoundMaster make(Sound sound) {
    return mastering::master_sound(render(sound), length_seconds(sound), sound_limits::target_lufs(sound));
}

}  // namespace ntk::sounds
