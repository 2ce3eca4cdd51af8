/*
 * Turns one stereo frame per call into one processed frame, handed back through the out parameters
 * without the dry input mixed in. State lives in circular buffers and filters that carry over
 * between calls, so frames must arrive in order and an object should serve one signal at a time.
 * Each delay line reads its slot before overwriting it, so it delays by exactly its buffer's
 * length.
 */
#include "tools/music/effects.hpp"

#include <cmath>

namespace ntk::effects {

namespace {

constexpr std::array<int, 8> COMB_LENGTHS{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> ALLPASS_LENGTHS{556, 441, 341, 225};
constexpr int STEREO_OFFSET = 23;
constexpr float ALLPASS_FEEDBACK = 0.5F;
// Keeps the sum of eight combs near the input's level.
constexpr float REVERB_INPUT_GAIN = 0.03F;

std::size_t frames_for(double seconds) {
    // The extra frame keeps the buffer non-empty at 0 s, where the index would otherwise be taken
    // modulo zero.
    return static_cast<std::size_t>(std::lround(seconds * synth::SAMPLE_RATE)) + 1;
}

}  // namespace

float Reverb::Comb::process(float input, float feedback, float damping) {
    const float output = buffer[index];
    // A one-pole low-pass in the feedback path: at damping 0.25 the store takes 0.75 of the output
    // and keeps 0.25 of itself, so highs die sooner than lows. Feedback must stay below 1 for the
    // tail to decay.
    store = output * (1.0F - damping) + store * damping;
    buffer[index] = input + store * feedback;
    index = (index + 1) % buffer.size();
    return output;
}

float Reverb::Allpass::process(float input) {
    const float delayed = buffer[index];
    // A single 1 gives -1 at once, then 1, 0.5, 0.25 at each further trip round the buffer.
    const float output = delayed - input;
    buffer[index] = input + delayed * ALLPASS_FEEDBACK;
    index = (index + 1) % buffer.size();
    return output;
}

float Reverb::Side::process(float input, float feedback, float damping) {
    float sum = 0.0F;
    for (Comb& comb : combs) {
        sum += comb.process(input, feedback, damping);
    }
    for (Allpass& allpass : allpasses) {
        sum = allpass.process(sum);
    }
    return sum;
}

Reverb::Reverb(double room_size, double damping, double pre_delay_s)
    : feedback_(static_cast<float>(room_size)),
      damping_(static_cast<float>(damping)),
      pre_delay_(frames_for(pre_delay_s), 0.0F) {
    tone_.set(5500.0, 0.6);
    for (std::size_t i = 0; i < COMB_LENGTHS.size(); ++i) {
        left_.combs[i].buffer.assign(static_cast<std::size_t>(COMB_LENGTHS[i]), 0.0F);
        // The right side's lines are 23 samples longer, 1139 against 1116 for the first comb, so
        // the same mono feed decorrelates between the sides.
        right_.combs[i].buffer.assign(static_cast<std::size_t>(COMB_LENGTHS[i] + STEREO_OFFSET), 0.0F);
    }
    for (std::size_t i = 0; i < ALLPASS_LENGTHS.size(); ++i) {
        left_.allpasses[i].buffer.assign(static_cast<std::size_t>(ALLPASS_LENGTHS[i]), 0.0F);
        right_.allpasses[i].buffer.assign(static_cast<std::size_t>(ALLPASS_LENGTHS[i] + STEREO_OFFSET), 0.0F);
    }
}

void Reverb::process(float in_left, float in_right, float& out_left, float& out_right) {
    // The room hears a darkened mono sum, a moment late, which keeps it clear of the dry notes.
    const float delayed = pre_delay_[pre_index_];
    pre_delay_[pre_index_] = tone_.process(0.5F * (in_left + in_right)).low * REVERB_INPUT_GAIN;
    pre_index_ = (pre_index_ + 1) % pre_delay_.size();
    out_left = left_.process(delayed, feedback_, damping_);
    out_right = right_.process(delayed, feedback_, damping_);
}

PingPongDelay::PingPongDelay(double delay_s, double feedback)
    : left_(frames_for(delay_s), 0.0F), right_(frames_for(delay_s), 0.0F), feedback_(static_cast<float>(feedback)) {
    tone_left_.set(3500.0, 0.6);
    tone_right_.set(3500.0, 0.6);
}

void PingPongDelay::process(float in_left, float in_right, float& out_left, float& out_right) {
    // Both outputs are read before either write, since each write needs the other side's old
    // sample. Input enters on the left only: it returns there after one buffer length, then on the
    // right after two, scaled by the feedback.
    out_left = left_[index_];
    out_right = right_[index_];
    // Each side feeds the other, so the repeats bounce from side to side.
    left_[index_] = tone_left_.process(0.5F * (in_left + in_right) + feedback_ * out_right).low;
    right_[index_] = tone_right_.process(feedback_ * out_left).low;
    index_ = (index_ + 1) % left_.size();
}

HighPass::HighPass(double cutoff_hz) {
    left_.set(cutoff_hz, 0.7071);
    right_.set(cutoff_hz, 0.7071);
}

void HighPass::process(float in_left, float in_right, float& out_left, float& out_right) {
    out_left = left_.process(in_left).high;
    out_right = right_.process(in_right).high;
}

}  // namespace ntk::effects
