#include "tools/diag/bag.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <sstream>

#include "tests/tools/diag/streams.hpp"
#include "tools/diag/output.hpp"

namespace ntk::diag {
namespace {

TEST(Bag, PrintsTheDealOnOneLine) {
    std::ostringstream out;
    print_bag(out, 4, 9);
    EXPECT_EQ(out.str().size(), 9u * 2);
    EXPECT_EQ(out.str().back(), '\n');
    std::ostringstream none;
    print_bag(none, 4, 0);
    EXPECT_EQ(none.str(), "\n");
}

// The letters go out as they are dealt: a deal far too long to hold in memory stops at
// the first write that fails, having written everything before it.
TEST(Bag, StopsAtTheFirstFailedWrite) {
    testing::FailingOutput sink(64);
    std::ostream out(&sink);
    EXPECT_THROW(print_bag(out, 4, std::numeric_limits<std::int64_t>::max()), OutputError);
    EXPECT_EQ(sink.written().size(), 64u);
    std::ostringstream whole;
    print_bag(whole, 4, 40);
    EXPECT_EQ(sink.written(), whole.str().substr(0, 64));
}

}  // namespace
}  // namespace ntk::diag
