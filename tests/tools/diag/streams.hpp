#pragma once
// Stream ends for the driver's tests: a script that never ends, and an output that fails
// part way, as a full device or a reader that went away does.
#include <cstdint>
#include <optional>
#include <streambuf>
#include <string>

namespace ntk::diag::testing {

// Supplies the same line for ever, one line per read, and counts the lines handed out.
class EndlessScript : public std::streambuf {
  public:
    explicit EndlessScript(std::string line) : line_(std::move(line) + "\n") {}
    std::int64_t lines_read() const { return lines_read_; }

  protected:
    int_type underflow() override {
        ++lines_read_;
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(line_.front());
    }

  private:
    std::string line_;
    std::int64_t lines_read_ = 0;
};

// Takes `capacity` characters, then refuses every write. Unbuffered, so the writer
// meets the failure on the very character that does not fit.
class FailingOutput : public std::streambuf {
  public:
    explicit FailingOutput(std::size_t capacity) : capacity_(capacity) {}
    const std::string& written() const { return written_; }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        if (written_.size() >= capacity_) {
            return traits_type::eof();
        }
        written_ += traits_type::to_char_type(c);
        return c;
    }

  private:
    std::size_t capacity_;
    std::string written_;
};

}  // namespace ntk::diag::testing
