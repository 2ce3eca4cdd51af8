#pragma once
// Every test binary holds one resources owner for its whole run, as a program does, so a
// test draws and decodes with no setup of its own (see shared_resources.cpp, which
// ntk_test links into each binary). A test that has to see owners open and close sets
// the shared one aside for its scope.

namespace ntk::testing {

class SharedResourcesSetAside {
  public:
    // Closes the binary's owner, freeing everything it kept; none is open afterwards.
    SharedResourcesSetAside();
    // Opens a fresh one for the tests that follow.
    ~SharedResourcesSetAside();

    SharedResourcesSetAside(const SharedResourcesSetAside&) = delete;
    SharedResourcesSetAside& operator=(const SharedResourcesSetAside&) = delete;
};

}  // namespace ntk::testing
