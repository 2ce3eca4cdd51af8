#pragma once
// The anthem: one march theme in a minor key, and how each of the ten tiers plays it.
#include "tools/music/synth.hpp"

#include <cstdint>
#include <string>

namespace ntk::anthem {

inline constexpr int TIER_COUNT = 10;
inline constexpr int BARS = 16;
inline constexpr int BEATS_PER_BAR = 4;
inline constexpr int STEPS_PER_BEAT = 4;  // the grid is in sixteenth notes
inline constexpr int STEPS_PER_BAR = BEATS_PER_BAR * STEPS_PER_BEAT;
inline constexpr double FIRST_TIER_BPM = 98.0;
inline constexpr double LAST_TIER_BPM = 168.0;

enum class LeadVoice { FLUTE, REED, BRASS };

// What one tier does with the theme. The arrangement grows with the tier.
struct TierPlan {
    int tier = 1;
    double bpm = FIRST_TIER_BPM;
    int tonic_midi = 74;  // the melody's home note
    LeadVoice lead = LeadVoice::FLUTE;
    // The layers that join the bass and the lead.
    bool pad = false;
    bool drums = false;
    bool arpeggio = false;
    bool counter_melody = false;
    bool hats = false;
    bool march_snare = false;
    bool horn_double = false;
    bool chord_stabs = false;
    bool toms = false;
    bool busy_hats = false;
    bool crash = false;
    bool driving_bass = false;
    // The tier's own variation of the tune.
    bool passing_tones = false;
    bool dotted_repeats = false;
    bool alternate_answer = false;
    bool grace_notes = false;
};

// Refuses a tier outside 1..TIER_COUNT with std::invalid_argument.
TierPlan plan_for(int tier);

// One bar is a whole number of frames, so the loop is exactly BARS bars long.
std::int64_t bar_frames(const TierPlan& plan);
std::int64_t loop_frames(const TierPlan& plan);

// The finished mix of one tier, effects included, before mastering.
synth::StereoLoop render(const TierPlan& plan);

}  // namespace ntk::anthem
