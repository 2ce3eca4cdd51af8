#pragma once
// `ntk-diag bag`: the kinds a fresh seven-bag deals, as letters on one line.
#include <cstdint>
#include <ostream>

namespace ntk::diag {

// The first `count` kinds that a bag seeded with `seed` deals, separated by single spaces
// and ended by a newline. Written as they are dealt, so a count of billions needs no
// memory for the line and a reader that stops early stops the deal; throws OutputError
// as soon as `out` fails.
void print_bag(std::ostream& out, std::uint64_t seed, std::int64_t count);

}  // namespace ntk::diag
