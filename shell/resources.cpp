/*
 * Keeps one process-wide pointer to the open owner: the constructor sets it, open_one() reads it
 * and the destructor clears it, while a separate counter numbers the slot types.
 */
#include "shell/resources.hpp"

#include <atomic>
#include <stdexcept>

namespace ntk::resources {

namespace {

// The owner the drawing code reaches; only a pointer, the owner itself is the program's.
Resources* open_owner = nullptr;

std::atomic<std::size_t> slot_numbers_given{0};

}  // namespace

std::size_t detail::next_slot_number() {
    return slot_numbers_given.fetch_add(1);
}

Resources::Resources() {
    if (open_owner != nullptr) {
        throw std::logic_error(
            "a resources owner is already open: a program holds one for its whole run; close "
            "the open one before opening another");
    }
    open_owner = this;
}

Resources::~Resources() {
    // The index goes first because it only borrows what made_ owns. Popping from the back then
    // frees a slot before any older slot its constructor may have asked for.
    by_number_.clear();
    while (!made_.empty()) {
        made_.pop_back();
    }
    open_owner = nullptr;
}

Resources& Resources::open_one() {
    if (open_owner == nullptr) {
        throw std::logic_error(
            "nothing may be drawn or decoded with no resources owner open: open an "
            "ntk::resources::Resources once SDL is up and keep it for the run");
    }
    return *open_owner;
}

}  // namespace ntk::resources
