#pragma once
// The sound effects: short cues in the anthem's home key, played on its own instruments
// and drums and put in its room, so that they sit with the music.
#include "tools/music/mastering.hpp"
#include "audio/sound_names.hpp"
#include "tools/music/synth.hpp"

namespace ntk::sounds {

using sound_names::Sound;

// How long the finished sound lasts.
double length_seconds(Sound sound);

// The sound's mix before mastering. It runs on past length_seconds with the tails that
// the mastering's fade cuts, so no note wraps round to the start.
synth::StereoLoop render(Sound sound);

// The finished sound, at its own loudness (sound_limits::target_lufs).
mastering::SoundMaster make(Sound sound);

}  // namespace ntk::sounds
