/*
 * Supplies piece kinds from shuffled bags. draw() takes from the front of the current bag and
 * shuffles a new one when it runs out; fill_queue() moves draws into the lookahead queue, and
 * next_piece() hands out that queue's head. A seed fixes the result through the order of generator
 * calls, so an added or reordered call changes the sequence dealt. The hold slot shares no state
 * with the bag: swap() sets its lock, and release() or clear() lifts it.
 */
#include "rules/randomizer.hpp"

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace ntk::randomizer {

namespace {

std::mt19937_64 make_generator(std::optional<std::uint64_t> seed) {
    if (seed) {
        return std::mt19937_64(*seed);
    }
    std::random_device entropy;
    std::seed_seq sequence{entropy(), entropy(), entropy(), entropy()};
    return std::mt19937_64(sequence);
}

}  // namespace

std::uint64_t fresh_seed() {
    std::random_device entropy;
    // Held in 64 bits before the shift, since shifting a 32-bit value by 32 is undefined.
    const std::uint64_t high = entropy();
    return (high << 32U) | entropy();
}

SevenBag::SevenBag(std::optional<std::uint64_t> seed) : generator_(make_generator(seed)) {
    fill_queue();
}

// For bound 6, range is 7 and limit is 2^64 - 2, so the top two values are redrawn and each
// remainder stays equally likely. bound must stay below the 64-bit maximum, or range wraps to 0
// and the modulo divides by zero.
std::uint64_t SevenBag::uniform_up_to(std::uint64_t bound) {
    const std::uint64_t range = bound + 1;
    // The largest multiple of range that fits; draws at or above it would bias the result.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                std::numeric_limits<std::uint64_t>::max() % range;
    std::uint64_t value = generator_();
    while (value >= limit) {
        value = generator_();
    }
    return value % range;
}

PieceKind SevenBag::draw() {
    if (bag_.empty()) {
        bag_.assign(board::ALL_KINDS.begin(), board::ALL_KINDS.end());
        // Fisher-Yates, from the last position down.
        for (std::size_t i = bag_.size() - 1; i > 0; --i) {
            std::swap(bag_[i], bag_[uniform_up_to(i)]);
        }
    }
    const PieceKind kind = bag_.front();
    bag_.pop_front();
    return kind;
}

void SevenBag::fill_queue() {
    while (static_cast<int>(queue_.size()) < NEXT_QUEUE_DEPTH) {
        queue_.push_back(draw());
    }
}

PieceKind SevenBag::next_piece() {
    const PieceKind head = queue_.front();
    queue_.pop_front();
    // Refilling right after the pop keeps the queue non-empty, which the next front() relies on.
    fill_queue();
    return head;
}

std::vector<PieceKind> SevenBag::peek(std::optional<int> count) const {
    const int wanted = count.value_or(NEXT_QUEUE_DEPTH);
    if (wanted < 0 || wanted > NEXT_QUEUE_DEPTH) {
        const std::string depth = std::to_string(NEXT_QUEUE_DEPTH);
        throw std::invalid_argument("peek(count=" + std::to_string(wanted) + ") is outside 0.." +
                                    depth + " (NEXT_QUEUE_DEPTH); the queue holds " + depth +
                                    " pieces of lookahead");
    }
    return {queue_.begin(), queue_.begin() + wanted};
}

void SevenBag::reset(std::optional<std::uint64_t> seed) {
    // The new generator must be in place before fill_queue() draws from it.
    generator_ = make_generator(seed);
    bag_.clear();
    queue_.clear();
    fill_queue();
}

std::optional<PieceKind> HoldSlot::swap(PieceKind incoming) {
    if (locked_) {
        throw std::runtime_error(
            "HoldSlot.swap() was called while locked; hold is once per piece. The lock is "
            "released only when a piece locks on the board, and Game.hold_piece must check "
            "HoldSlot.locked and return False instead of calling this");
    }
    const std::optional<PieceKind> previous = kind_;
    kind_ = incoming;
    locked_ = true;
    return previous;
}

void HoldSlot::clear() {
    kind_.reset();
    locked_ = false;
}

}  // namespace ntk::randomizer
