#pragma once
// The owner of everything the drawing and decoding code keeps between calls: open faces,
// rendered runs, texture tiles, decoded tracks. Those hold SDL, SDL_ttf and SDL_mixer
// resources, and a face closed after TTF_Quit, or a surface or chunk freed after its
// library stopped, is a use of freed memory. So a program opens one owner once SDL is up,
// draws and decodes while it is open, and closes it before SDL and its libraries stop.
//
// Each module keeps its own cache struct (private to its source) in a slot of the open
// owner, made on first use: `resources::slot<LetteringCaches>()`. Closing the owner frees
// the slots newest first. One owner is open at a time, and it is the one every slot
// lookup reaches, so the drawing code takes no owner as an argument.
#include <cstddef>
#include <memory>
#include <vector>

namespace ntk::resources {

namespace detail {

struct SlotBase {
    virtual ~SlotBase() = default;
};

template <class Slot>
struct Held final : SlotBase {
    Slot value;
};

// A number for each slot type, the same in every owner, so a lookup is an index.
std::size_t next_slot_number();

template <class Slot>
std::size_t slot_number() {
    static const std::size_t number = next_slot_number();
    return number;
}

}  // namespace detail

class Resources {
  public:
    // Opens this owner; std::logic_error when another one is open.
    Resources();
    // Frees every slot, newest first; afterwards none is open until another is made.
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // The open owner; std::logic_error, saying who should hold one, when none is.
    static Resources& open_one();

    // This owner's slot of the given type, made empty on first use.
    template <class Slot>
    Slot& slot() {
        const std::size_t number = detail::slot_number<Slot>();
        if (number < by_number_.size() && by_number_[number] != nullptr) {
            return static_cast<detail::Held<Slot>*>(by_number_[number])->value;
        }
        // Made before it is indexed: a slot's constructor may ask for other slots.
        auto held = std::make_unique<detail::Held<Slot>>();
        Slot& value = held->value;
        if (number >= by_number_.size()) {
            by_number_.resize(number + 1, nullptr);
        }
        made_.push_back(std::move(held));
        by_number_[number] = made_.back().get();
        return value;
    }

  private:
    std::vector<std::unique_ptr<detail::SlotBase>> made_;  // in the order they were made
    std::vector<detail::SlotBase*> by_number_;
};

// The open owner's slot of the given type.
template <class Slot>
Slot& slot() {
    return Resources::open_one().slot<Slot>();
}

}  // namespace ntk::resources
