/*
 * Builds the synthesizer settings for each voice. Every function starts from a default Instrument,
 * overwrites the fields that shape its sound and returns the result by value, so callers can alter
 * their copy freely. Fields a function leaves out keep the defaults of the Instrument type, so
 * changing a default there changes those voices too. No state is shared between the functions.
 */
#include "tools/music/instruments.hpp"

namespace ntk::instruments {

using synth::Envelope;
using synth::Instrument;
using synth::Wave;

Instrument flute() {
    Instrument flute;
    // Mostly sine, with a soft, low-passed edge of harmonics for presence.
    flute.wave = Wave::SAW;
    // The blend works together with the saw set above: lowering it lets more of the harmonics
    // through.
    flute.sine_blend = 0.55;
    flute.amp = Envelope{0.05, 0.4, 0.85, 0.2};
    flute.cutoff_hz = 1600.0;
    flute.cutoff_boost_hz = 800.0;
    flute.cutoff_decay_s = 0.15;
    flute.key_track = 0.8;
    flute.vibrato_cents = 14.0;
    flute.vibrato_hz = 5.2;
    flute.vibrato_delay_s = 0.22;
    flute.gain = 0.30;
    return flute;
}

// Sets no vibrato delay, unlike the flute and brass, so the type's default applies.
Instrument reed() {
    Instrument reed;
    reed.wave = Wave::SQUARE;
    reed.sine_blend = 0.25;
    reed.amp = Envelope{0.025, 0.3, 0.8, 0.14};
    reed.cutoff_hz = 1400.0;
    reed.cutoff_boost_hz = 1800.0;
    reed.cutoff_decay_s = 0.2;
    reed.key_track = 0.7;
    reed.resonance = 0.9;
    reed.vibrato_cents = 10.0;
    reed.vibrato_hz = 5.5;
    reed.gain = 0.26;
    return reed;
}

Instrument brass() {
    Instrument brass;
    brass.wave = Wave::SAW;
    brass.amp = Envelope{0.035, 0.35, 0.85, 0.16};
    brass.cutoff_hz = 1100.0;
    // The largest cutoff boost of the voices here.
    brass.cutoff_boost_hz = 2600.0;
    brass.cutoff_decay_s = 0.25;
    brass.key_track = 0.6;
    brass.resonance = 0.8;
    // Detune and spread are set as a pair here, as in the pad, stab and horn.
    brass.detune_cents = 5.0;
    brass.spread = 0.2;
    brass.vibrato_cents = 8.0;
    brass.vibrato_hz = 5.5;
    brass.vibrato_delay_s = 0.3;
    brass.gain = 0.34;
    return brass;
}

Instrument bass() {
    Instrument bass;
    bass.wave = Wave::SAW;
    bass.sine_blend = 0.5;
    bass.amp = Envelope{0.006, 0.25, 0.65, 0.07};
    bass.cutoff_hz = 300.0;
    bass.cutoff_boost_hz = 900.0;
    bass.cutoff_decay_s = 0.09;
    bass.key_track = 0.3;
    bass.resonance = 0.8;
    // The highest gain of the set, against 0.075 for the pad, so changes here weigh most on the
    // mix's level.
    bass.gain = 0.42;
    return bass;
}

Instrument pad() {
    Instrument pad;
    pad.wave = Wave::SAW;
    // The slowest envelope here. Envelope values are positional, so their order must follow the
    // type's declaration.
    pad.amp = Envelope{0.3, 1.0, 0.85, 0.6};
    pad.cutoff_hz = 1100.0;
    pad.key_track = 0.3;
    pad.resonance = 0.6;
    pad.detune_cents = 9.0;
    pad.spread = 0.7;
    pad.gain = 0.075;
    return pad;
}

// Uses the same wave as the pad but much shorter envelope times, 0.008 against 0.3 in the first
// place.
Instrument stab() {
    Instrument stab;
    stab.wave = Wave::SAW;
    stab.amp = Envelope{0.008, 0.12, 0.4, 0.1};
    stab.cutoff_hz = 900.0;
    stab.cutoff_boost_hz = 1800.0;
    stab.cutoff_decay_s = 0.06;
    stab.key_track = 0.3;
    stab.detune_cents = 6.0;
    stab.spread = 0.5;
    stab.gain = 0.15;
    return stab;
}

Instrument arpeggio() {
    Instrument arp;
    arp.wave = Wave::SQUARE;
    arp.amp = Envelope{0.003, 0.15, 0.15, 0.08};
    arp.cutoff_hz = 900.0;
    arp.cutoff_boost_hz = 2200.0;
    arp.cutoff_decay_s = 0.07;
    arp.resonance = 1.0;
    arp.gain = 0.10;
    // Mirrors the counter voice's pan of -0.35, which keeps the two on opposite sides.
    arp.pan = 0.35;
    return arp;
}

Instrument counter() {
    Instrument counter;
    counter.wave = Wave::TRIANGLE;
    counter.sine_blend = 0.3;
    counter.amp = Envelope{0.07, 0.5, 0.8, 0.25};
    counter.cutoff_hz = 1800.0;
    // No decay time is given for this boost, so the type's default governs it.
    counter.cutoff_boost_hz = 500.0;
    counter.vibrato_cents = 8.0;
    counter.vibrato_hz = 4.8;
    counter.gain = 0.16;
    counter.pan = -0.35;
    return counter;
}

Instrument horn() {
    Instrument horn;
    horn.wave = Wave::SAW;
    horn.amp = Envelope{0.05, 0.4, 0.8, 0.2};
    horn.cutoff_hz = 700.0;
    horn.cutoff_boost_hz = 900.0;
    horn.cutoff_decay_s = 0.3;
    horn.detune_cents = 4.0;
    horn.spread = 0.3;
    horn.gain = 0.13;
    horn.pan = -0.15;
    return horn;
}

}  // namespace ntk::instruments
