#include "tests/support/shared_resources.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "shell/resources.hpp"

namespace ntk::testing {

namespace {

// Opened before the first test and closed after the last, while SDL and its libraries
// are still up.
class SharedResources final : public ::testing::Environment {
  public:
    void SetUp() override { owner.emplace(); }
    void TearDown() override { owner.reset(); }

    std::optional<resources::Resources> owner;
};

// GoogleTest owns the environment and deletes it at exit.
SharedResources* const shared =
    static_cast<SharedResources*>(::testing::AddGlobalTestEnvironment(new SharedResources));

}  // namespace

SharedResourcesSetAside::SharedResourcesSetAside() {
    shared->owner.reset();
}

SharedResourcesSetAside::~SharedResourcesSetAside() {
    shared->owner.emplace();
}

}  // namespace ntk::testing
