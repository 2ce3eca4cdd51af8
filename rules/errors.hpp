#pragma once
// Error types shared by every subsystem. The standard exceptions cover the
// invalid-argument, index, runtime and assertion errors; a failed lookup in one of
// the game's tables has its own type.
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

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

// The causes nested in an error (the errors it was raised from), each after ": ". A
// system error's cause reads as the system's own description ("No such file or
// directory"), without the library's framing around it.
inline std::string nested_causes(const std::exception& error) {
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        const auto* system = dynamic_cast<const std::system_error*>(&cause);
        return ": " + (system ? system->code().message() : std::string(cause.what())) +
               nested_causes(cause);
    } catch (...) {
    }
    return "";
}

// An error's message followed by its causes, so "cannot load X" goes on to say why.
inline std::string message_with_causes(const std::exception& error) {
    return error.what() + nested_causes(error);
}

}  // namespace ntk
