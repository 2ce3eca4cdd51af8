#pragma once
// The band: every voice the anthem is played on, shared by the tracks and the sound
// effects so that both come from the same instruments.
#include "tools/music/synth.hpp"

namespace ntk::instruments {

// The three lead voices the tiers move through.
synth::Instrument flute();
synth::Instrument reed();
synth::Instrument brass();

synth::Instrument bass();
synth::Instrument pad();
// The short chord of the march's off-beat.
synth::Instrument stab();
synth::Instrument arpeggio();
synth::Instrument counter();
// Doubles the tune an octave down in the upper tiers.
synth::Instrument horn();

}  // namespace ntk::instruments
