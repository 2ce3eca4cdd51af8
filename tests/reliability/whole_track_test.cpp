// A track cut short still decodes (as a shorter loop), so loading asks more of a file
// than decodability: a whole Ogg stream, page after page to the last byte, ending on
// the page marked end-of-stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "audio/music_tiers.hpp"
#include "tests/reliability/child_process.hpp"

namespace ntk::reliability {
namespace {

constexpr unsigned CONTINUED = 0x01;
constexpr unsigned BEGINS_STREAM = 0x02;
constexpr unsigned ENDS_STREAM = 0x04;
constexpr std::size_t FIXED_HEADER_SIZE = 27;

// One page whose body is made of segments of the given sizes (each at most 255). Only
// the framing is real; the granule position, serial, sequence and checksum are zeros.
std::string ogg_page(unsigned header_type, const std::vector<int>& segment_sizes) {
    std::string page = "OggS";
    page += '\0';  // version
    page += static_cast<char>(header_type);
    page.append(8 + 4 + 4 + 4, '\0');
    page += static_cast<char>(segment_sizes.size());
    std::string body;
    for (const int size : segment_sizes) {
        page += static_cast<char>(size);
        body.append(static_cast<std::size_t>(size), 'v');
    }
    return page + body;
}

const std::string FIRST = ogg_page(BEGINS_STREAM, {30});
// A packet over two segments, then a short one: lacing values of 255 carry on.
const std::string MIDDLE = ogg_page(0, {255, 40, 7});
const std::string LAST = ogg_page(CONTINUED | ENDS_STREAM, {12});
const std::string WHOLE = FIRST + MIDDLE + LAST;

struct StreamCase {
    std::string name;
    std::string bytes;
    bool whole;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

class OggStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(OggStream, IsWholeOnlyWhenEveryPageFitsAndTheLastEndsTheStream) {
    EXPECT_EQ(audio::is_whole_ogg_stream(GetParam().bytes), GetParam().whole);
}

std::string with_byte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Framing, OggStream,
    ::testing::Values(
        StreamCase{"whole", WHOLE, true},
        StreamCase{"one_page_that_begins_and_ends", ogg_page(BEGINS_STREAM | ENDS_STREAM, {3}),
                   true},
        StreamCase{"last_page_with_no_segments", FIRST + ogg_page(ENDS_STREAM, {}), true},
        StreamCase{"empty", "", false},
        StreamCase{"garbage", "this is not an ogg file, only some text long enough", false},
        StreamCase{"cut_in_half", WHOLE.substr(0, WHOLE.size() / 2), false},
        StreamCase{"cut_inside_the_last_body", WHOLE.substr(0, WHOLE.size() - 1), false},
        StreamCase{"cut_inside_a_segment_table",
                   WHOLE.substr(0, FIRST.size() + FIXED_HEADER_SIZE + 1), false},
        StreamCase{"cut_inside_a_fixed_header", WHOLE.substr(0, FIRST.size() + 10), false},
        StreamCase{"cut_at_a_page_boundary", FIRST + MIDDLE, false},
        StreamCase{"bytes_after_the_last_page", WHOLE + "x", false},
        StreamCase{"a_page_after_the_last", WHOLE + ogg_page(0, {5}), false},
        StreamCase{"only_an_earlier_page_ends_the_stream",
                   FIRST + ogg_page(ENDS_STREAM, {5}) + ogg_page(0, {5}), false},
        StreamCase{"a_page_without_its_capture_pattern", with_byte(WHOLE, FIRST.size(), 'X'),
                   false},
        // A segment table claiming more body than there is: the real last page, read
        // from the wrong place, must not be taken on trust.
        StreamCase{"a_body_longer_than_the_file",
                   with_byte(WHOLE, FIRST.size() + MIDDLE.size() + FIXED_HEADER_SIZE, 100), false}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// The generated tracks beside the tests are whole; each without its last page is not,
// though every page left is sound.
TEST(ShippedTracks, AreWholeOggStreamsThatFailWithoutTheirLastPage) {
    for (const auto& path : music_tiers::track_paths()) {
        SCOPED_TRACE(path.string());
        const std::string bytes = read_bytes(path);
        EXPECT_TRUE(audio::is_whole_ogg_stream(bytes));
        EXPECT_FALSE(audio::is_whole_ogg_stream(bytes.substr(0, bytes.rfind("OggS"))));
    }
}

}  // namespace
}  // namespace ntk::reliability
