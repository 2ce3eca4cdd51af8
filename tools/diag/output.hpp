#pragma once
// What the driver writes is its result: output lost to a full device or a closed pipe
// must end the command with an error, never with the success status of a finished run.
#include <ostream>
#include <stdexcept>

namespace ntk::diag {

// Exit status 1, with the message on standard error.
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws OutputError once a write to `out` has failed, saying why where the system did.
void check_output(const std::ostream& out);

}  // namespace ntk::diag
