/*
 * Builds a frame's content from its fields and gives each resulting object an identity token. The
 * main constructor takes the fields over and then validates them, so a failed check throws before
 * a scene exists. Copies and moves skip the check, since their source has passed it, but take a
 * fresh token. A stack later hands a kept weak reference to is() to learn whether it is looking at
 * the same object.
 */
#include "shell/scene.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "shell/layers.hpp"

namespace ntk::render {

namespace {

bool is_content_layer(int index) {
    return std::find(CONTENT_LAYERS.begin(), CONTENT_LAYERS.end(), index) != CONTENT_LAYERS.end();
}

// "L4 (halftone)" for a layer that exists, "L9" for one that does not.
std::string layer_label(int index) {
    std::string label = "L" + std::to_string(index);
    // The range is tested before the cast, since -1 turned into an unsigned index would be huge.
    if (index >= 0 && index < static_cast<int>(LAYER_NAMES.size())) {
        label += " (" + std::string(LAYER_NAMES[static_cast<std::size_t>(index)]) + ")";
    }
    return label;
}

// A token no other scene object holds.
std::shared_ptr<const void> new_identity() {
    return std::make_shared<const char>('\0');
}

void check_scene(const SceneFields& fields) {
    if (std::holds_alternative<std::monostate>(fields.flat_ink_box)) {
        throw std::invalid_argument(
            "this scene declares no flat_ink_box: give the box kept clear of the halftone (the "
            "playfield inner box on a surface that has a playfield) or an explicit none on a "
            "surface that has none. There is no default, because an unstated box would either "
            "print the exclusion rectangle on a surface with no playfield or quietly halftone "
            "the playfield");
    }
    std::string offending;
    // Offenders are gathered instead of thrown on one by one: with layers 4 and 9 the message
    // names both, L4 first.
    for (const auto& [index, draw] : fields.layers) {  // a map walks in ascending order
        if (!is_content_layer(index)) {
            offending += (offending.empty() ? "" : ", ") + layer_label(index);
        }
    }
    if (!offending.empty()) {
        throw std::invalid_argument(
            "a scene cannot draw into " + offending +
            ": only the content layers (0, 1, 2, 3, 7, 8) take a draw callable; L4/L5/L6 are "
            "texture passes the render stack applies over the accumulated frame");
    }
    // Both sides are reduced to a bool, so both present or both absent passes and a lone one
    // throws.
    if (static_cast<bool>(fields.red_plate) != fields.red_plate_key.has_value()) {
        throw std::invalid_argument(
            "red_plate and red_plate_key are set together or not at all: registration_layer "
            "caches the displaced plate on the key and never inspects the pixels, so a plate "
            "under no key cannot be cached and a key with no plate names nothing");
    }
}

}  // namespace

// ---- Scene -------------------------------------------------------------------------

Scene::Scene(SceneFields fields) : fields_(std::move(fields)), identity_(new_identity()) {
    check_scene(fields_);
}

Scene::Scene(const Scene& other) : fields_(other.fields_), identity_(new_identity()) {}

Scene& Scene::operator=(const Scene& other) {
    if (this != &other) {
        fields_ = other.fields_;
        // The content has changed, so a reference taken before the assignment must stop matching;
        // self-assignment changes nothing and keeps the token.
        identity_ = new_identity();
    }
    return *this;
}

Scene::Scene(Scene&& other) noexcept
    : fields_(std::move(other.fields_)), identity_(new_identity()) {}

Scene& Scene::operator=(Scene&& other) noexcept {
    if (this != &other) {
        fields_ = std::move(other.fields_);
        identity_ = new_identity();
    }
    return *this;
}

bool Scene::is(const std::weak_ptr<const void>& identity) const {
    // Owners compared, not addresses: an expired reference still names the token it was
    // taken from, and no token made since shares its owner.
    return !identity.owner_before(identity_) && !identity_.owner_before(identity);
}

std::optional<Rect> Scene::flat_ink_box() const {
    // The constructor's check rules out the undeclared state, so no box here means an explicit
    // none.
    if (const Rect* box = std::get_if<Rect>(&fields_.flat_ink_box)) {
        return *box;
    }
    return std::nullopt;
}

}  // namespace ntk::render
