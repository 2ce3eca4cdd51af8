#pragma once
// The message of the exception a call raises, checking that its type is exactly Error.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>

namespace ntk::testing {

template <typename Error, typename Call>
std::string message_of(Call&& call) {
    try {
        call();
    } catch (const Error& error) {
        EXPECT_EQ(typeid(error), typeid(Error)) << "raised a subtype: " << typeid(error).name();
        return error.what();
    }
    ADD_FAILURE() << "expected " << typeid(Error).name() << " to be raised";
    return {};
}

// The message of whatever exception a call raises, for tables of calls that raise
// different types; "(nothing raised)" when it raises none.
template <typename Call>
std::string raised_message(Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing raised)";
}

inline bool starts_with(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

inline bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace ntk::testing
