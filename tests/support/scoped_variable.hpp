#pragma once
// An environment variable set (or unset) for the life of the guard, with the old value
// put back afterwards.
#include <cstdlib>
#include <optional>
#include <string>

namespace ntk::testing {

class ScopedVariable {
  public:
    // No value unsets the variable; an empty one sets it to the empty string.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        put(value);
    }
    ScopedVariable(const char* name, const char* value)
        : ScopedVariable(name, std::optional<std::string>(value)) {}
    ~ScopedVariable() { put(old_); }

    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void put(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace ntk::testing
