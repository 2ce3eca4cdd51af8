#pragma once
// Piece supply: the seven-bag randomizer with its lookahead queue, and the hold slot
// with its once-per-piece lock. Each bag owns its generator; nothing is shared.
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "rules/board.hpp"

namespace ntk::randomizer {

inline constexpr int BAG_SIZE = static_cast<int>(board::ALL_KINDS.size());
inline constexpr int NEXT_QUEUE_DEPTH = 3;

// A seed drawn from the machine's entropy, for a run that must be dealt again later.
std::uint64_t fresh_seed();

class SevenBag {
  public:
    // An integer seed replays the same sequence on every run; none seeds from entropy.
    explicit SevenBag(std::optional<std::uint64_t> seed = std::nullopt);

    // Removes the queue's head, refills the tail with one draw, returns the head.
    PieceKind next_piece();
    // A copy of the first `count` queued kinds (all of them when none).
    std::vector<PieceKind> peek(std::optional<int> count = std::nullopt) const;
    // A fresh generator, no partly drawn bag carried over, a refilled queue.
    void reset(std::optional<std::uint64_t> seed = std::nullopt);

  private:
    PieceKind draw();
    void fill_queue();
    // Uniform in 0..bound inclusive, by rejection, so the sequence a seed gives does not
    // depend on the standard library's distribution code.
    std::uint64_t uniform_up_to(std::uint64_t bound);

    std::mt19937_64 generator_;
    std::deque<PieceKind> bag_;
    std::deque<PieceKind> queue_;
};

class HoldSlot {
  public:
    std::optional<PieceKind> kind() const { return kind_; }
    bool locked() const { return locked_; }

    // Holds `incoming`, sets the lock, returns what was held before (none when empty).
    // Raises std::runtime_error, touching nothing, when already locked.
    std::optional<PieceKind> swap(PieceKind incoming);
    void release() { locked_ = false; }
    void clear();

    friend bool operator==(const HoldSlot&, const HoldSlot&) = default;

  private:
    std::optional<PieceKind> kind_;
    bool locked_ = false;
};

}  // namespace ntk::randomizer
