#pragma once
// Room and echo effects, run over a loop as if it had always been repeating.
#include "tools/music/synth.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace ntk::effects {

// A stereo room: parallel damped comb filters into series all-passes per side, with
// slightly different lengths left and right for width.
class Reverb {
public:
    Reverb(double room_size, double damping, double pre_delay_s);
    void process(float in_left, float in_right, float& out_left, float& out_right);

private:
    struct Comb {
        std::vector<float> buffer;
        std::size_t index = 0;
        float store = 0.0F;
        float process(float input, float feedback, float damping);
    };
    struct Allpass {
        std::vector<float> buffer;
        std::size_t index = 0;
        float process(float input);
    };
    struct Side {
        std::array<Comb, 8> combs;
        std::array<Allpass, 4> allpasses;
        float process(float input, float feedback, float damping);
    };
    float feedback_;
    float damping_;
    std::vector<float> pre_delay_;
    std::size_t pre_index_ = 0;
    synth::Svf tone_;
    Side left_;
    Side right_;
};

// An echo that alternates between the sides, darker with every repeat.
class PingPongDelay {
public:
    PingPongDelay(double delay_s, double feedback);
    void process(float in_left, float in_right, float& out_left, float& out_right);

private:
    std::vector<float> left_;
    std::vector<float> right_;
    std::size_t index_ = 0;
    float feedback_;
    synth::Svf tone_left_;
    synth::Svf tone_right_;
};

// Removes rumble below the music's lowest notes.
class HighPass {
public:
    explicit HighPass(double cutoff_hz);
    void process(float in_left, float in_right, float& out_left, float& out_right);

private:
    synth::Svf left_;
    synth::Svf right_;
};

// Runs `effect` over two laps of the loop and keeps the second, so the effect's
// state at the loop start is the one the end of the loop leaves behind: tails wrap
// around and the loop joins seamlessly.
template <typename Effect>
synth::StereoLoop run_looped(const synth::StereoLoop& input, Effect& effect) {
    synth::StereoLoop output(input.frames());
    const auto frames = static_cast<std::size_t>(input.frames());
    for (int lap = 0; lap < 2; ++lap) {
        for (std::size_t i = 0; i < frames; ++i) {
            float left = 0.0F;
            float right = 0.0F;
            effect.process(input.left()[i], input.right()[i], left, right);
            if (lap == 1) {
                output.left()[i] = left;
                output.right()[i] = right;
            }
        }
    }
    return output;
}

}  // namespace ntk::effects
