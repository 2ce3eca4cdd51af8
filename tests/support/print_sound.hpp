#pragma once
// Sounds print by name in a failed expectation, not as numbers.
#include <ostream>

#include "audio/sound_names.hpp"

namespace ntk::sound_names {

inline void PrintTo(Sound sound, std::ostream* out) {
    *out << name(sound);
}

}  // namespace ntk::sound_names
