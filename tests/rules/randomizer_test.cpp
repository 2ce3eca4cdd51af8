/*
 * Checks the seven-piece bag and the hold slot by playing them through their public calls. The bag
 * tests deal long sequences from fixed seeds and look for the properties a bag guarantees, then
 * check that looking ahead leaves the sequence alone and that a seed replays it. The hold test
 * walks one slot through swap, refused swap, release and clear, each step starting from the state
 * the last one left.
 */
#include "rules/randomizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "tests/support/expect_error.hpp"

namespace ntk::randomizer {
namespace {

using testing::message_of;

// Consumes the pieces it returns, so two calls on one bag give consecutive stretches of the same
// sequence.
std::vector<PieceKind> deal(SevenBag& bag, int count) {
    std::vector<PieceKind> kinds;
    for (int i = 0; i < count; ++i) {
        kinds.push_back(bag.next_piece());
    }
    return kinds;
}

TEST(SevenBag, EveryAlignedRunOfSevenIsAPermutationAndGapsStayBounded) {
    bool saw_back_to_back = false;
    for (std::uint64_t seed : {0ull, 1ull, 7ull, 12345ull, 0xFFFFFFFFFFFFFFFFull}) {
        SevenBag bag(seed);
        const std::vector<PieceKind> kinds = deal(bag, 7 * 300);
        // Stepping by whole bags from index 0 is what keeps the runs aligned; a window starting
        // mid-bag may hold a kind twice.
        for (std::size_t start = 0; start < kinds.size(); start += BAG_SIZE) {
            std::vector<PieceKind> run(kinds.begin() + static_cast<long>(start),
                                       kinds.begin() + static_cast<long>(start + BAG_SIZE));
            // Sorting turns "is a permutation" into a plain comparison, which relies on ALL_KINDS
            // listing the kinds in ascending enum order.
            std::sort(run.begin(), run.end());
            EXPECT_TRUE(std::equal(run.begin(), run.end(), board::ALL_KINDS.begin()));
        }
        std::map<PieceKind, std::size_t> last_seen;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (const auto it = last_seen.find(kinds[i]); it != last_seen.end()) {
                const std::size_t others = i - it->second - 1;
                // The widest gap comes from a kind opening one bag and closing the next: indexes 0
                // and 13 have 13 - 0 - 1 = 12 others between them, which is 2 * 7 - 2.
                EXPECT_LE(others, static_cast<std::size_t>(2 * BAG_SIZE - 2));
                saw_back_to_back = saw_back_to_back || others == 0;
            }
            // Recorded only after the gap is measured, or each piece would be compared with
            // itself.
            last_seen[kinds[i]] = i;
        }
    }
    EXPECT_TRUE(saw_back_to_back) << "the same kind may come twice across a bag boundary";
}

TEST(SevenBag, TheShuffleIsUniformOverFirstPositions) {
    // Each kind should open a bag about one time in seven.
    std::map<PieceKind, int> first_counts;
    SevenBag bag(99);
    const int bags = 7000;
    for (int i = 0; i < bags; ++i) {
        const std::vector<PieceKind> run = deal(bag, BAG_SIZE);
        ++first_counts[run.front()];
    }
    for (PieceKind kind : board::ALL_KINDS) {
        // The expected count is 1000 per kind, and a uniform shuffle has a standard deviation of
        // about 29 here, so 150 leaves a margin of some five deviations.
        EXPECT_NEAR(first_counts[kind], bags / 7, 150) << name(kind);
    }
}

TEST(SevenBag, PeekShowsTheQueueWithoutConsumingIt) {
    SevenBag bag(3);
    const std::vector<PieceKind> all = bag.peek();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(NEXT_QUEUE_DEPTH));
    EXPECT_EQ(bag.peek(std::nullopt), all);
    EXPECT_EQ(bag.peek(3), all);
    EXPECT_TRUE(bag.peek(0).empty());
    EXPECT_EQ(bag.peek(2), std::vector<PieceKind>(all.begin(), all.begin() + 2));
    std::vector<PieceKind> copy = bag.peek();
    copy.clear();
    EXPECT_EQ(bag.peek(), all) << "peek hands out a copy";

    EXPECT_EQ(bag.next_piece(), all[0]);
    // The queue has refilled to full depth after one piece was taken, with the two older entries
    // moved up by one.
    const std::vector<PieceKind> after = bag.peek();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], all[1]);
    EXPECT_EQ(after[1], all[2]);
}

TEST(SevenBag, PeekOutsideTheDepthRaises) {
    SevenBag bag(3);
    // One below the range, one above it, and one far above; the accepted counts are 0 to 3.
    for (int count : {-1, 4, 13}) {
        EXPECT_EQ(message_of<std::invalid_argument>([&] { bag.peek(count); }),
                  "peek(count=" + std::to_string(count) +
                      ") is outside 0..3 (NEXT_QUEUE_DEPTH); the queue holds 3 pieces of "
                      "lookahead");
    }
}

TEST(SevenBag, SeedsReplayAndDiffer) {
    SevenBag first(42);
    SevenBag second(42);
    const std::vector<PieceKind> sequence = deal(first, 70);
    EXPECT_EQ(deal(second, 70), sequence);

    // A reset in the middle of a bag starts over from a full permutation.
    deal(first, 3);
    first.reset(42);
    EXPECT_EQ(deal(first, 70), sequence);

    SevenBag other(43);
    EXPECT_NE(deal(other, 70), sequence);
    // Without a seed the sequence must not repeat the seeded one. Ten shuffled bags have 5040 to
    // the tenth power possible orders, so a chance match is negligible.
    first.reset(std::nullopt);
    EXPECT_NE(deal(first, 70), sequence);
    SevenBag unseeded_a(std::nullopt);
    SevenBag unseeded_b(std::nullopt);
    EXPECT_NE(deal(unseeded_a, 70), deal(unseeded_b, 70));
}

TEST(HoldSlot, SwapLocksOncePerPiece) {
    HoldSlot slot;
    EXPECT_EQ(slot.kind(), std::nullopt);
    EXPECT_FALSE(slot.locked());

    // The first swap has nothing to give back, yet it locks the slot just as a later one does.
    EXPECT_EQ(slot.swap(PieceKind::T), std::nullopt);
    EXPECT_EQ(slot.kind(), PieceKind::T);
    EXPECT_TRUE(slot.locked());

    const std::string message = message_of<std::runtime_error>([&] { slot.swap(PieceKind::S); });
    EXPECT_TRUE(testing::starts_with(
        message, "HoldSlot.swap() was called while locked; hold is once per piece"));
    EXPECT_TRUE(testing::ends_with(message,
                                   "and Game.hold_piece must check HoldSlot.locked and return "
                                   "False instead of calling this"));
    // The refused swap must leave both the held kind and the lock as they were.
    EXPECT_EQ(slot.kind(), PieceKind::T);
    EXPECT_TRUE(slot.locked());

    slot.release();
    EXPECT_FALSE(slot.locked());
    EXPECT_EQ(slot.kind(), PieceKind::T);
    EXPECT_EQ(slot.swap(PieceKind::S), PieceKind::T);
    EXPECT_EQ(slot.kind(), PieceKind::S);

    // The slot is locked and holds S at this point, so equality with a fresh slot proves that both
    // parts are cleared.
    slot.clear();
    EXPECT_EQ(slot, HoldSlot{});
}

}  // namespace
}  // namespace ntk::randomizer
