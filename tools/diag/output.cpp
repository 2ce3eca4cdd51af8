#include "tools/diag/output.hpp"

#include <cerrno>
#include <string>
#include <system_error>

namespace ntk::diag {

void check_output(const std::ostream& out) {
    if (out) {
        return;
    }
    // The stream keeps no reason; the failed write just before this left its own in errno.
    const int cause = errno;
    throw OutputError("cannot write the output" +
                      (cause != 0 ? ": " + std::generic_category().message(cause) : std::string()));
}

}  // namespace ntk::diag
