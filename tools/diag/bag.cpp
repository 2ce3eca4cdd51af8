/*
 * Deals pieces from a seeded bag straight to the stream, one letter at a time.
 */
#include "tools/diag/bag.hpp"

#include "rules/board.hpp"
#include "rules/randomizer.hpp"
#include "tools/diag/output.hpp"

namespace ntk::diag {

void print_bag(std::ostream& out, std::uint64_t seed, std::int64_t count) {
    randomizer::SevenBag bag(seed);
    for (std::int64_t i = 0; i < count; ++i) {
        if (i > 0) {
            out << ' ';
        }
        out << board::letter(bag.next_piece());
        check_output(out);
    }
    // Flushes before the last check, so a failure to write buffered text is noticed too.
    out << '\n' << std::flush;
    check_output(out);
}

}  // namespace ntk::diag
