#pragma once
// `ntk-diag replay`: a frame script through one session, one JSON line per frame.
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>

namespace ntk::diag {

struct ReplayOptions {
    std::optional<std::uint64_t> seed;
    std::int64_t start_level = 1;
};

// Parses the whole script first (a malformed line prints nothing and throws
// ScriptError), then steps the session frame by frame, stopping after the frame on
// which the game's quit flag became set. Returns the number of frames printed.
std::int64_t replay(std::istream& script, std::ostream& out, const ReplayOptions& options);

}  // namespace ntk::diag
