#pragma once
// The reliability tests use the one shared test hook into Game.
#include "tests/support/game_test_access.hpp"
