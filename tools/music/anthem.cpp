/*
 * Renders a fixed 16-bar score as a stereo loop, varied by tier. plan_for turns a tier number into
 * tempo, key and switches, and render hands that plan to an Arranger. The chords come first, since
 * the tune's variations, the bass, the pad, the arpeggio and the counter-melody are worked out
 * from them. Each part is drawn into one shared scratch loop, which must be sent on to the dry,
 * room and echo loops and emptied before the next part starts. The effects run last and fold the
 * three loops into one.
 */
#include "tools/music/anthem.hpp"

#include "tools/music/effects.hpp"
#include "tools/music/instruments.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ntk::anthem {

namespace {

using synth::Drum;
using synth::Instrument;
using synth::StereoLoop;

// ---------------------------------------------------------------------------
// The score. Pitches are semitones above the tonic of the melody's octave; the
// grid is in sixteenth notes.

enum class Quality { MINOR, MAJOR, DOMINANT };

// Steps count from the start of the loop and the root is in semitones above the tonic. The list
// from progression() covers steps 0 to 255 in order with no gap, which chord_at relies on.
struct Chord {
    int step;
    int length;
    int root;
    Quality quality;
};

// Far outside the range of the written pitches, so it can't be mistaken for a low note.
constexpr int REST = -100;

// Carries no position: flatten finds it by adding up the lengths before it, so the lengths in a
// bar must sum to 16.
struct Tone {
    int pitch;
    int length;
};

// Unlike a Tone, it holds its own step from the start of the loop, so later passes can split or
// insert notes without moving the others.
struct MelodyNote {
    int step;
    int length;
    int pitch;
};

// i i iv V | i VI iv-V i | III VII i VI | iv i iv-V7 V7: the first eight bars ask and
// answer in the minor, the second eight turn to the relative major and climb back,
// ending on the dominant so that the loop falls home onto its own first bar.
std::vector<Chord> progression() {
    struct BarChord {
        int root;
        Quality quality;
        std::optional<std::pair<int, Quality>> second_half;
    };
    const std::array<BarChord, BARS> bars{{
        {0, Quality::MINOR, {}},
        {0, Quality::MINOR, {}},
        {5, Quality::MINOR, {}},
        {7, Quality::MAJOR, {}},
        {0, Quality::MINOR, {}},
        {8, Quality::MAJOR, {}},
        {5, Quality::MINOR, std::make_pair(7, Quality::MAJOR)},
        {0, Quality::MINOR, {}},
        {3, Quality::MAJOR, {}},
        {10, Quality::MAJOR, {}},
        {0, Quality::MINOR, {}},
        {8, Quality::MAJOR, {}},
        {5, Quality::MINOR, {}},
        {0, Quality::MINOR, {}},
        {5, Quality::MINOR, std::make_pair(7, Quality::DOMINANT)},
        {7, Quality::DOMINANT, {}},
    }};
    std::vector<Chord> chords;
    for (int bar = 0; bar < BARS; ++bar) {
        const BarChord& c = bars[static_cast<std::size_t>(bar)];
        const int start = bar * STEPS_PER_BAR;
        // A split bar gives two chords of 8 steps. Bar 7 starts at step 96, so its chords sit at
        // 96 and 104.
        if (c.second_half) {
            chords.push_back({start, STEPS_PER_BAR / 2, c.root, c.quality});
            chords.push_back({start + STEPS_PER_BAR / 2, STEPS_PER_BAR / 2, c.second_half->first, c.second_half->second});
        } else {
            chords.push_back({start, STEPS_PER_BAR, c.root, c.quality});
        }
    }
    return chords;
}

using Bar = std::vector<Tone>;

// The tune: a rising fourth in dotted march rhythm, a half cadence in bar 4 and a
// full one in bar 8, then an answer in the major that climbs to the peak in bar 13
// and runs down the harmonic minor back to the start.
std::vector<Bar> theme_bars() {
    const Bar opening{{-5, 3}, {-5, 1}, {0, 4}, {0, 3}, {2, 1}, {3, 4}};
    return {
        opening,
        {{5, 3}, {3, 1}, {2, 4}, {0, 4}, {-5, 4}},
        {{-4, 3}, {-2, 1}, {0, 4}, {5, 4}, {3, 2}, {2, 2}},
        {{2, 8}, {-1, 4}, {-5, 4}},
        opening,
        {{3, 3}, {3, 1}, {8, 6}, {7, 2}, {5, 4}},
        {{5, 3}, {3, 1}, {2, 2}, {0, 2}, {-1, 4}, {2, 4}},
        {{0, 8}, {REST, 4}, {-5, 2}, {-2, 2}},
        {{3, 3}, {2, 1}, {3, 4}, {-2, 4}, {-5, 4}},
        {{2, 3}, {0, 1}, {2, 4}, {5, 4}, {-2, 4}},
        {{3, 3}, {2, 1}, {0, 4}, {7, 4}, {3, 4}},
        {{3, 3}, {0, 1}, {-4, 4}, {0, 4}, {3, 4}},
        {{8, 6}, {7, 2}, {5, 4}, {0, 4}},
        {{7, 3}, {5, 1}, {3, 4}, {0, 4}, {3, 4}},
        {{5, 3}, {3, 1}, {0, 4}, {2, 3}, {3, 1}, {5, 4}},
        {{7, 6}, {5, 2}, {3, 2}, {2, 2}, {-1, 4}},
    };
}

// Some tiers answer with a higher, wider second phrase in bars 9 to 12.
std::vector<Bar> alternate_answer_bars() {
    return {
        {{10, 4}, {7, 2}, {8, 2}, {7, 4}, {3, 4}},
        {{5, 4}, {2, 2}, {0, 2}, {2, 4}, {-2, 4}},
        {{3, 4}, {7, 4}, {12, 4}, {10, 2}, {8, 2}},
        {{3, 4}, {2, 2}, {3, 2}, {5, 4}, {7, 4}},
    };
}

// Zero-based, so the four replacement bars land on indices 8 to 11.
constexpr int ALTERNATE_ANSWER_FIRST_BAR = 8;

// The step is reset from the bar index, so one bar's lengths can't shift the next. A rest moves
// the step but leaves no note: in bar 8 the long note starts at 112, the rest covers 120 to 123
// and the pickup falls on 124.
std::vector<MelodyNote> flatten(const std::vector<Bar>& bars) {
    std::vector<MelodyNote> notes;
    for (std::size_t bar = 0; bar < bars.size(); ++bar) {
        int step = static_cast<int>(bar) * STEPS_PER_BAR;
        for (const Tone& tone : bars[bar]) {
            if (tone.pitch != REST) {
                notes.push_back({step, tone.length, tone.pitch});
            }
            step += tone.length;
        }
    }
    return notes;
}

// The remainder is taken twice because C++ keeps the sign of a negative operand: step -1 becomes
// 255 and step 256 becomes 0. The result refers into the given list, which must outlive it.
const Chord& chord_at(const std::vector<Chord>& chords, int step) {
    const int wrapped = ((step % (BARS * STEPS_PER_BAR)) + BARS * STEPS_PER_BAR) % (BARS * STEPS_PER_BAR);
    for (const Chord& chord : chords) {
        if (wrapped >= chord.step && wrapped < chord.step + chord.length) {
            return chord;
        }
    }
    return chords.front();
}

// The dominant has four intervals and the others three, so callers must not assume a fixed size.
std::vector<int> chord_intervals(Quality quality) {
    switch (quality) {
        case Quality::MINOR: return {0, 3, 7};
        case Quality::MAJOR: return {0, 4, 7};
        case Quality::DOMINANT: return {0, 4, 7, 10};
    }
    return {0, 4, 7};
}

// Adding 12 before the second remainder keeps pitches below the tonic in 0 to 11: -5 gives 7.
int pitch_class(int pitch) { return ((pitch % 12) + 12) % 12; }

// The natural minor, with the raised seventh over the dominant.
bool in_scale(int pitch, const Chord& chord) {
    const int pc = pitch_class(pitch);
    // Tests root and quality together, so the plain major chord in bar 4 counts as well as the
    // sevenths at the end. Over these chords pitch class 11 takes the place of 10.
    const bool dominant = pitch_class(chord.root) == 7 && chord.quality != Quality::MINOR;
    if (dominant) {
        return pc == 0 || pc == 2 || pc == 3 || pc == 5 || pc == 7 || pc == 8 || pc == 11;
    }
    return pc == 0 || pc == 2 || pc == 3 || pc == 5 || pc == 7 || pc == 8 || pc == 10;
}

// The direction must be 1 or -1, as 0 could loop forever. The start pitch itself is never
// returned. Going up from 8 gives 11 over the dominant but 10 over the other chords.
int scale_step(int pitch, int direction, const Chord& chord) {
    int next = pitch + direction;
    while (!in_scale(next, chord)) {
        next += direction;
    }
    return next;
}

// ---------------------------------------------------------------------------
// The tiers' variations of the tune.

// A leap of a third gets the step between it filled, in the last eighth of the note before it.
std::vector<MelodyNote> with_passing_tones(const std::vector<MelodyNote>& tune, const std::vector<Chord>& chords) {
    std::vector<MelodyNote> out;
    for (std::size_t i = 0; i < tune.size(); ++i) {
        MelodyNote note = tune[i];
        // Points into the input, which stays untouched, so the leap is measured between the
        // original notes.
        const MelodyNote* next = i + 1 < tune.size() ? &tune[i + 1] : nullptr;
        const int leap = next != nullptr ? next->pitch - note.pitch : 0;
        // False when a rest lies between the two notes, as a filler would then run into silence.
        const bool adjacent = next != nullptr && next->step == note.step + note.length;
        // The filler takes 2 steps from the note, so a length of at least 4 leaves it 2 or more.
        if (adjacent && note.length >= 4 && (std::abs(leap) == 3 || std::abs(leap) == 4)) {
            const int direction = leap > 0 ? 1 : -1;
            // In bar 4 the tune falls from 2 (step 48, length 8) to -1. The filler goes to step
            // 54, the next scale note down is 0, and the first note shrinks to 6 steps.
            const int passing_step = note.step + note.length - 2;
            const int passing = scale_step(note.pitch, direction, chord_at(chords, passing_step));
            // With no scale note between the two, as from 8 up to 11 over the dominant, the step
            // lands on the next note itself and the original is kept whole.
            if (passing != next->pitch) {
                note.length -= 2;
                out.push_back(note);
                out.push_back({passing_step, 2, passing});
                continue;
            }
        }
        out.push_back(note);
    }
    return out;
}

// Every other quarter note on a beat becomes the march's dotted "tum-ta".
std::vector<MelodyNote> with_dotted_repeats(const std::vector<MelodyNote>& tune) {
    std::vector<MelodyNote> out;
    // Flips only on notes that qualify; others pass through without affecting the alternation.
    bool take = true;
    for (const MelodyNote& note : tune) {
        if (note.length == 4 && note.step % STEPS_PER_BEAT == 0) {
            // In bar 1 the quarter at step 4 is split into 3 steps at 4 and 1 step at 7, while the
            // next one, at step 12, stays whole and re-arms the switch.
            if (take) {
                out.push_back({note.step, 3, note.pitch});
                out.push_back({note.step + 3, 1, note.pitch});
                take = false;
                continue;
            }
            take = true;
        }
        out.push_back(note);
    }
    return out;
}

// A long note opens with a quick turn from the scale note above.
std::vector<MelodyNote> with_grace_notes(const std::vector<MelodyNote>& tune, const std::vector<Chord>& chords) {
    std::vector<MelodyNote> out;
    for (const MelodyNote& note : tune) {
        // The turn is taken out of the note's own time, so the total length is unchanged. In bar 8
        // the 8-step tonic at 112 becomes one step of 2 and seven steps of 0.
        if (note.length >= 6) {
            out.push_back({note.step, 1, scale_step(note.pitch, 1, chord_at(chords, note.step))});
            out.push_back({note.step + 1, note.length - 1, note.pitch});
        } else {
            out.push_back(note);
        }
    }
    return out;
}

// The order matters. Bars are swapped before flattening, while they can still be addressed by
// index. Passing tones come before the dotted split, because that split leaves pieces too short to
// take a filler. Grace notes come last and see the final lengths, so a note of 8 cut to 6 by a
// filler still gets its turn.
std::vector<MelodyNote> tune_for(const TierPlan& plan, const std::vector<Chord>& chords) {
    std::vector<Bar> bars = theme_bars();
    if (plan.alternate_answer) {
        const std::vector<Bar> answer = alternate_answer_bars();
        std::copy(answer.begin(), answer.end(), bars.begin() + ALTERNATE_ANSWER_FIRST_BAR);
    }
    std::vector<MelodyNote> tune = flatten(bars);
    if (plan.passing_tones) {
        tune = with_passing_tones(tune, chords);
    }
    if (plan.dotted_repeats) {
        tune = with_dotted_repeats(tune);
    }
    if (plan.grace_notes) {
        tune = with_grace_notes(tune, chords);
    }
    return tune;
}

// A slower second voice below the tune on the chords' thirds and fifths, moving to the
// nearest chord tone, with an eighth-note reply wherever a phrase of the tune ends.
std::vector<MelodyNote> counter_melody(const std::vector<Chord>& chords) {
    std::vector<MelodyNote> line;
    // Seeds the nearest-tone search: over the first chord the candidates are -9 and -5, so the
    // line opens on -5.
    int previous = -5;
    for (const Chord& chord : chords) {
        for (int start = chord.step; start < chord.step + chord.length; start += STEPS_PER_BAR / 2) {
            const int bar = start / STEPS_PER_BAR;
            // True in the second half of bars 4, 8, 12 and 16.
            const bool phrase_end = bar % 4 == 3 && start % STEPS_PER_BAR != 0;
            std::vector<int> tones;
            for (const int interval : chord_intervals(chord.quality)) {
                // The root is left out here, since the bass already carries it.
                if (interval == 0) {
                    continue;
                }
                for (int octave = -24; octave <= 12; octave += 12) {
                    const int p = chord.root + interval + octave;
                    // This band must leave each chord at least one tone, as the remainder and the
                    // minimum below fail on an empty list. The minor chord on 5 keeps just -4, and
                    // the major chord on 8 just -9.
                    if (p >= -10 && p <= -1) {
                        tones.push_back(p);
                    }
                }
            }
            if (phrase_end) {
                // Sorting through reverse iterators puts the highest tone first. The four eighths
                // then cycle downwards: bar 4 has -1 and -10, played as -1, -10, -1, -10 from step
                // 56.
                std::sort(tones.rbegin(), tones.rend());
                for (int i = 0; i < 4; ++i) {
                    line.push_back({start + 2 * i, 2, tones[static_cast<std::size_t>(i) % tones.size()]});
                }
                previous = tones.back();
                continue;
            }
            // From -5 in bars 1 and 2 the line moves to -4 in bar 3, then to -1 in bar 4, which is
            // 3 away where -10 is 6 away.
            const int chosen = *std::min_element(tones.begin(), tones.end(), [previous](int a, int b) {
                return std::abs(a - previous) < std::abs(b - previous);
            });
            line.push_back({start, STEPS_PER_BAR / 2, chosen});
            previous = chosen;
        }
    }
    return line;
}

Instrument lead_instrument(LeadVoice voice) {
    switch (voice) {
        case LeadVoice::FLUTE: return instruments::flute();
        case LeadVoice::REED: return instruments::reed();
        case LeadVoice::BRASS: return instruments::brass();
    }
    return instruments::flute();
}

// ---------------------------------------------------------------------------
// Rendering.

// Where the sound of each part goes: dry, into the room, into the echo.
struct Buses {
    // The four loops share one length, so a part can be mixed into the others frame for frame.
    StereoLoop dry;
    StereoLoop room;
    StereoLoop echo;
    StereoLoop part;
    explicit Buses(std::int64_t frames) : dry(frames), room(frames), echo(frames), part(frames) {}

    // The dry level is fixed and the two sends add to it. Clearing comes last; without it this
    // part would sound again in the next one's send.
    void send_part(float room_send, float echo_send) {
        dry.mix(part, 1.0F);
        room.mix(part, room_send);
        echo.mix(part, echo_send);
        part.clear();
    }
};

// Serves a single mix: dry, room and echo gather sound and are not emptied here, so a second call
// to mix() would pile onto the first.
class Arranger {
public:
    // The step length comes from the rounded bar length and not from the tempo, so 16 steps fill a
    // bar exactly and notes don't drift from the loop's end. The noise seed depends on the tier
    // alone, so a tier starts from the same noise each time.
    explicit Arranger(const TierPlan& plan)
        : plan_(plan), chords_(progression()), step_s_(static_cast<double>(bar_frames(plan)) / STEPS_PER_BAR / synth::SAMPLE_RATE),
          buses_(loop_frames(plan)), noise_(0x9e3779b9U + static_cast<std::uint32_t>(plan.tier)) {}

    // Lead and bass sound in every tier; the rest follow the plan's switches. finish() has to come
    // after the last part, since sound sent later would miss the effects.
    StereoLoop mix() {
        play_lead();
        play_bass();
        if (plan_.pad) {
            play_pad();
        }
        if (plan_.chord_stabs) {
            play_stabs();
        }
        if (plan_.arpeggio) {
            play_arpeggio();
        }
        if (plan_.counter_melody) {
            play_counter_melody();
        }
        if (plan_.drums) {
            play_drums();
        }
        return finish();
    }

private:
    double seconds(double step) const { return step * step_s_; }

    // Accents fall on the bar and then on the beats.
    static double accent(int step) {
        // Step 0 gives 1.0, step 4 gives 0.9 and step 3 gives 0.78.
        if (step % STEPS_PER_BAR == 0) {
            return 1.0;
        }
        return step % STEPS_PER_BEAT == 0 ? 0.9 : 0.78;
    }

    // Legato shortens the sounding time and leaves the start on the grid: a quarter at 0.88 lasts
    // 3.52 steps. The note goes to the scratch loop, so the caller must send the part afterwards.
    void play(const Instrument& instrument, int step, int length, int midi, double velocity, double legato) {
        const double duration = seconds(length);
        synth::Note note{seconds(step), duration * legato, static_cast<double>(midi), velocity};
        synth::render_note(buses_.part, instrument, note, bank_);
    }

    void play_lead() {
        const std::vector<MelodyNote> tune = tune_for(plan_, chords_);
        const Instrument lead = lead_instrument(plan_.lead);
        for (const MelodyNote& note : tune) {
            // Single sixteenths are cut shorter, which keeps the dotted rhythm crisp.
            play(lead, note.step, note.length, plan_.tonic_midi + note.pitch, accent(note.step), note.length <= 1 ? 0.7 : 0.88);
        }
        // Sent before the horn is drawn, because the two need different room and echo levels.
        buses_.send_part(0.35F, plan_.horn_double ? 0.12F : 0.0F);
        if (plan_.horn_double) {
            const Instrument horn = instruments::horn();
            for (const MelodyNote& note : tune) {
                // The horn doubles the tune an octave lower and skips the sixteenths.
                if (note.length >= 2) {
                    play(horn, note.step, note.length, plan_.tonic_midi - 12 + note.pitch, 0.9, 0.9);
                }
            }
            buses_.send_part(0.3F, 0.0F);
        }
    }

    // Folds the root into the octave from 36 to 47, so the bass keeps its register in any key.
    // With a tonic of 74, root 7 gives 45 and stays, while root 10 gives 48 and drops to 36.
    int bass_root(const Chord& chord) const {
        int midi = plan_.tonic_midi - 36 + chord.root;
        while (midi > 47) {
            midi -= 12;
        }
        while (midi < 36) {
            midi += 12;
        }
        return midi;
    }

    // Per eighth of a bar, the interval above the chord's bass note.
    std::array<int, 8> bass_figure() const {
        // Tested first, because tiers with the driving bass also meet the tier test below.
        if (plan_.driving_bass) {
            return {0, 12, 0, 12, 7, 19, 0, 7};
        }
        if (plan_.tier >= 4) {
            return {0, 0, 7, 0, 0, 0, 7, 12};
        }
        return {0, -1, 7, -1, 0, -1, 7, -1};  // -1: the note before rings on
    }

    void play_bass() {
        const Instrument bass = instruments::bass();
        const int last_bar = BARS - 1;
        for (const Chord& chord : chords_) {
            const int root = bass_root(chord);
            if (plan_.tier == 1) {
                // The first tier walks in half notes: root, then fifth.
                for (int s = chord.step; s < chord.step + chord.length; s += STEPS_PER_BAR / 2) {
                    // A whole-bar chord gets its root and, 8 steps later, the fifth. A half-bar
                    // chord has room for its root alone, so bar 7 plays two roots.
                    const int interval = (s - chord.step) % STEPS_PER_BAR == 0 ? 0 : 7;
                    play(bass, s, STEPS_PER_BAR / 2, root + interval, accent(s), 0.92);
                }
                continue;
            }
            if (chord.step / STEPS_PER_BAR == last_bar && chord.length == STEPS_PER_BAR) {
                // The dominant climbs by step into the tonic of bar one.
                const std::array<int, 4> walk{0, 1, 2, 4};
                // With a tonic of 74 the root is 45, and the walk plays 45, 46, 47 and 49 at steps
                // 240, 244, 248 and 252.
                for (int beat = 0; beat < BEATS_PER_BAR; ++beat) {
                    const int s = chord.step + beat * STEPS_PER_BEAT;
                    play(bass, s, STEPS_PER_BEAT, root + walk[static_cast<std::size_t>(beat)], accent(s), 0.8);
                }
                continue;
            }
            const std::array<int, 8> figure = bass_figure();
            for (int s = chord.step; s < chord.step + chord.length; s += 2) {
                // Indexed by the place in the bar and not in the chord, so the second chord of a
                // split bar starts at entry 4 of the figure.
                const int interval = figure[static_cast<std::size_t>((s % STEPS_PER_BAR) / 2)];
                if (interval < 0) {
                    continue;
                }
                int length = 2;
                // Stretches the note over the -1 entries after it, but not past the chord's end,
                // where the root changes. In the sparse figure each note thus lasts 4 steps.
                while (s + length < chord.step + chord.length &&
                       figure[static_cast<std::size_t>(((s + length) % STEPS_PER_BAR) / 2)] < 0) {
                    length += 2;
                }
                play(bass, s, length, root + interval, accent(s), plan_.tier >= 4 ? 0.6 : 0.85);
            }
        }
        // A very small room send keeps the low notes dry.
        buses_.send_part(0.06F, 0.0F);
    }

    // Close voicings that move as little as possible from chord to chord.
    std::vector<std::vector<int>> voicings() const {
        std::vector<std::vector<int>> result;
        // A starting shape for the first comparison; it is not played.
        std::vector<int> previous{-19, -15, -12};
        for (const Chord& chord : chords_) {
            std::vector<int> best;
            int best_cost = 1 << 30;
            // Built as a triad even for the dominant, whose seventh is left to the arpeggio and
            // counter-melody.
            const std::vector<int> intervals{0, chord.quality == Quality::MINOR ? 3 : 4, 7};
            for (int inversion = 0; inversion < 3; ++inversion) {
                for (int octave = -24; octave <= 0; octave += 12) {
                    std::vector<int> voicing;
                    for (int i = 0; i < 3; ++i) {
                        const int index = (inversion + i) % 3;
                        // Notes that wrap past the top of the triad go up an octave, which keeps
                        // the voicing in rising order: a minor chord in first inversion is 3, 7,
                        // 12.
                        const int lift = inversion + i >= 3 ? 12 : 0;
                        voicing.push_back(chord.root + intervals[static_cast<std::size_t>(index)] + lift + octave);
                    }
                    // Below the counter-melody and the arpeggio, so the middle stays clear.
                    if (voicing.front() < -20 || voicing.back() > -7) {
                        continue;
                    }
                    // Total movement of the three voices. From -17, -12, -9 to the chord on 5,
                    // root position costs 9 and first inversion (-16, -12, -7) costs 3, so the
                    // inversion wins. A tie keeps the first found.
                    int cost = 0;
                    for (std::size_t i = 0; i < 3; ++i) {
                        cost += std::abs(voicing[i] - previous[i]);
                    }
                    if (cost < best_cost) {
                        best_cost = cost;
                        best = voicing;
                    }
                }
            }
            result.push_back(best);
            previous = best;
        }
        return result;
    }

    void play_pad() {
        const Instrument pad = instruments::pad();
        const auto chords = voicings();
        // voicings() returns one entry per chord in the same order, so one index serves both
        // lists.
        for (std::size_t c = 0; c < chords_.size(); ++c) {
            for (const int pitch : chords[c]) {
                play(pad, chords_[c].step, chords_[c].length, plan_.tonic_midi + pitch, 0.8, 0.97);
            }
        }
        buses_.send_part(0.5F, 0.0F);
    }

    // The "pah" of the march on beats two and four.
    void play_stabs() {
        const Instrument stab = instruments::stab();
        const auto chords = voicings();
        for (std::size_t c = 0; c < chords_.size(); ++c) {
            const Chord& chord = chords_[c];
            for (int s = chord.step; s < chord.step + chord.length; s += STEPS_PER_BEAT) {
                // Beats are counted from the start of the loop. As a bar has an even number of
                // them, odd means beats two and four in any bar, split ones included.
                if ((s / STEPS_PER_BEAT) % 2 == 1) {
                    for (const int pitch : chords[c]) {
                        play(stab, s, 2, plan_.tonic_midi + pitch, 0.85, 0.8);
                    }
                }
            }
        }
        buses_.send_part(0.3F, 0.0F);
    }

    void play_arpeggio() {
        const Instrument arp = instruments::arpeggio();
        constexpr std::array<int, 8> PATTERN{0, 1, 2, 3, 1, 2, 3, 2};
        for (const Chord& chord : chords_) {
            std::vector<int> intervals = chord_intervals(chord.quality);
            // The pattern reaches index 3, so a triad gets the octave as its fourth note; the
            // dominant already has its seventh there.
            if (intervals.size() == 3) {
                intervals.push_back(12);
            }
            int base = plan_.tonic_midi - 12 + chord.root;
            // Roots above 7 drop an octave, which keeps the figure from climbing too high: root 8
            // starts 16 below the tonic instead of 4.
            if (base > plan_.tonic_midi - 5) {
                base -= 12;
            }
            for (int s = chord.step; s < chord.step + chord.length; ++s) {
                // The pattern repeats each half bar, so it also restarts with the second chord of
                // a split bar.
                const int index = PATTERN[static_cast<std::size_t>(s % 8)];
                const double velocity = s % STEPS_PER_BEAT == 0 ? 1.0 : 0.7;
                play(arp, s, 1, base + intervals[static_cast<std::size_t>(index)], velocity, 0.6);
            }
        }
        buses_.send_part(0.25F, 0.35F);
    }

    void play_counter_melody() {
        const Instrument counter = instruments::counter();
        for (const MelodyNote& note : counter_melody(chords_)) {
            // The eighth-note replies are played a little louder than the held notes, so that they
            // come forward where the tune pauses.
            play(counter, note.step, note.length, plan_.tonic_midi + note.pitch, note.length <= 2 ? 0.85 : 0.75, 0.9);
        }
        buses_.send_part(0.4F, plan_.horn_double ? 0.15F : 0.0F);
    }

    // The pitch default serves the drums that pass none; the toms give their own.
    void hit(Drum drum, int step, double velocity, double pan, int midi = 45) {
        synth::render_hit(buses_.part, {seconds(step), drum, velocity, pan, static_cast<double>(midi)}, noise_);
    }

    void play_drums() {
        for (int bar = 0; bar < BARS; ++bar) {
            const int start = bar * STEPS_PER_BAR;
            // Bars 8 and 16, the ends of the two halves.
            const bool fill = bar % 8 == 7 && plan_.tier >= 4;
            for (int beat = 0; beat < BEATS_PER_BAR; ++beat) {
                const bool strong = beat % 2 == 0;
                // Beats one and three have a kick from the first tier with drums; the softer ones
                // on two and four join at tier 7.
                if (strong || plan_.tier >= 7) {
                    hit(Drum::KICK, start + beat * STEPS_PER_BEAT, strong ? 0.55 : 0.3, 0.0);
                }
            }
            play_snare_bar(start, fill);
            if (plan_.hats) {
                const int stride = plan_.busy_hats ? 1 : 2;
                for (int s = 0; s < STEPS_PER_BAR; s += stride) {
                    // The eighth between the beats is loudest, the beat itself softer, and the odd
                    // sixteenths, reached only with a stride of 1, softest.
                    const double velocity = s % 4 == 2 ? 0.09 : (s % 2 == 0 ? 0.06 : 0.04);
                    hit(Drum::HAT, start + s, velocity, 0.3);
                }
            }
            if (plan_.toms) {
                if (bar % 4 == 0) {
                    // Tuned an octave above the bass note of the bar's first chord, so it agrees
                    // with the harmony.
                    hit(Drum::TOM, start, 0.32, -0.1, bass_root(chord_at(chords_, start)) + 12);
                }
                if (fill) {
                    const std::array<int, 4> fall{55, 52, 48, 45};
                    for (int i = 0; i < 4; ++i) {
                        // Four falling hits on the bar's last beat, panned from -0.4 to 0.35. The
                        // pitch follows the key at half its distance from 74, in whole numbers: a
                        // tonic of 78 adds 2 and 75 adds 0.
                        hit(Drum::TOM, start + 12 + i, 0.3, -0.4 + 0.25 * i, fall[static_cast<std::size_t>(i)] + (plan_.tonic_midi - 74) / 2);
                    }
                }
            }
            if (plan_.crash && bar % 8 == 0) {
                hit(Drum::CRASH, start, 0.06, 0.25);
            }
        }
        buses_.send_part(0.15F, 0.0F);
    }

    void play_snare_bar(int start, bool fill) {
        // Tested before the march cadence, so a fill replaces the bar's usual pattern instead of
        // adding to it.
        if (fill) {
            // A crescendo roll over the last two beats leads into the next phrase.
            for (int s = 0; s < 8; ++s) {
                hit(Drum::SNARE, start + s, s == 4 ? 0.26 : 0.12, -0.1);
            }
            for (int s = 8; s < STEPS_PER_BAR; ++s) {
                // Rises from 0.1 to 0.24 over the eight steps.
                hit(Drum::SNARE, start + s, 0.1 + 0.02 * (s - 8), -0.1);
            }
            return;
        }
        if (plan_.march_snare) {
            // Pairs of step within the bar and velocity, with the strong strokes at 4 and 12, on
            // beats two and four.
            constexpr std::array<std::pair<int, double>, 6> CADENCE{
                {{4, 0.26}, {7, 0.09}, {10, 0.1}, {12, 0.26}, {14, 0.1}, {15, 0.12}}};
            for (const auto& [s, velocity] : CADENCE) {
                hit(Drum::SNARE, start + s, velocity, -0.1);
            }
            return;
        }
        hit(Drum::SNARE, start + 4, 0.18, -0.1);
        hit(Drum::SNARE, start + 12, 0.18, -0.1);
    }

    // The order matters. Echoes are made first because they feed both the dry sum and the room, so
    // the reverb also covers them. The high-pass comes last, over the complete sum, to take out
    // rumble from each source. The delay is three sixteenths, about 0.46 s at 98 bpm.
    StereoLoop finish() {
        const double beat_s = seconds(STEPS_PER_BEAT);
        effects::PingPongDelay delay(0.75 * beat_s, 0.38);
        const StereoLoop echoes = effects::run_looped(buses_.echo, delay);
        buses_.dry.mix(echoes, 1.0F);
        buses_.room.mix(echoes, 0.3F);
        effects::Reverb reverb(0.84, 0.3, 0.02);
        const StereoLoop room = effects::run_looped(buses_.room, reverb);
        buses_.dry.mix(room, 1.0F);
        effects::HighPass rumble(30.0);
        return effects::run_looped(buses_.dry, rumble);
    }

    // A reference, so the plan must outlive the Arranger.
    const TierPlan& plan_;
    std::vector<Chord> chords_;
    double step_s_;
    Buses buses_;
    synth::WavetableBank bank_;
    synth::Noise noise_;
};

}  // namespace

TierPlan plan_for(int tier) {
    // Checked first, since the tier minus one indexes the table of tonics.
    if (tier < 1 || tier > TIER_COUNT) {
        throw std::invalid_argument("tier must be in 1..10, got " + std::to_string(tier));
    }
    // Each tier sits in its own minor key, so that a crossfade is heard as a step up.
    constexpr std::array<int, TIER_COUNT> TONICS{74, 76, 72, 77, 79, 71, 69, 75, 78, 74};
    TierPlan plan;
    plan.tier = tier;
    // A straight line in floating point between the two ends: tier 1 gives 98, tier 4 about 121.3
    // and tier 10 gives 168.
    plan.bpm = FIRST_TIER_BPM + (LAST_TIER_BPM - FIRST_TIER_BPM) * (tier - 1) / (TIER_COUNT - 1);
    plan.tonic_midi = TONICS[static_cast<std::size_t>(tier - 1)];
    plan.lead = tier <= 3 ? LeadVoice::FLUTE : (tier <= 6 ? LeadVoice::REED : LeadVoice::BRASS);
    // These thresholds only add: a layer that enters at one tier stays in the higher ones.
    plan.pad = tier >= 2;
    plan.drums = tier >= 3;
    plan.arpeggio = tier >= 4;
    plan.counter_melody = tier >= 5;
    plan.hats = tier >= 5;
    plan.march_snare = tier >= 6;
    plan.horn_double = tier >= 7;
    plan.chord_stabs = tier >= 6;
    plan.toms = tier >= 8;
    plan.driving_bass = tier >= 8;
    plan.busy_hats = tier >= 9;
    plan.crash = tier >= 10;
    // Picked tier by tier instead of by threshold, so neighbouring tiers vary the tune
    // differently; tier 1 gets none and plays it plain.
    plan.passing_tones = tier == 3 || tier == 6 || tier == 7 || tier == 9;
    plan.dotted_repeats = tier == 2 || tier == 5 || tier == 6 || tier == 8 || tier == 9;
    plan.alternate_answer = tier == 4 || tier == 7 || tier == 8 || tier == 10;
    plan.grace_notes = tier == 9 || tier == 10;
    return plan;
}

// Rounded once per bar; at 98 bpm a bar lasts about 2.449 s. Both the step length and the loop
// length derive from this value, so they agree.
std::int64_t bar_frames(const TierPlan& plan) {
    return std::llround(BEATS_PER_BAR * 60.0 / plan.bpm * synth::SAMPLE_RATE);
}

std::int64_t loop_frames(const TierPlan& plan) { return BARS * bar_frames(plan); }

// The temporary Arranger lives until mix() has returned its loop by value, so its reference to the
// plan stays valid throughout.
StereoLoop render(const TierPlan& plan) { return Arranger(plan).mix(); }

}  // namespace ntk::anthem
