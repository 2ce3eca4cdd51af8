#pragma once
// Error types shared by every subsystem. The standard exceptions cover the
// invalid-argument, index, runtime and assertion errors; a failed lookup in one of
// the game's tables has its own type.
#include <stdexcept>
#include <string>
#include <string_view>

namespace ntk {

class LookupError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A value shown "in single quotes" in a message.
inline std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}

// An exact match for std::string, so that argument-dependent lookup never prefers
// std::quoted (which formats for streams) where <iomanip> happens to be visible.
inline std::string quoted(const std::string& text) { return quoted(std::string_view(text)); }

}  // namespace ntk
