#pragma once
// The inputs a player may choose: for each control they can rebind (the game's moves,
// pause, a new run, the music and volume keys), its keys and its pad inputs, and the
// binding set those choices make. Everything else in the table stays as it is: Enter and
// the pad's Start begin a game, the title menu's keys move the menu, and the window's
// keys belong to the window.
#include <SDL.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/bindings.hpp"

namespace ntk {
namespace player_bindings {

enum class Control {
    MOVE_LEFT,
    MOVE_RIGHT,
    SOFT_DROP,
    HARD_DROP,
    ROTATE_CW,
    ROTATE_CCW,
    HOLD,
    PAUSE,
    RESTART,
    MUSIC,
    VOLUME_DOWN,
    VOLUME_UP,
};

inline constexpr std::array<Control, 12> CONTROLS = {
    Control::MOVE_LEFT, Control::MOVE_RIGHT, Control::SOFT_DROP,   Control::HARD_DROP,
    Control::ROTATE_CW, Control::ROTATE_CCW, Control::HOLD,        Control::PAUSE,
    Control::RESTART,   Control::MUSIC,      Control::VOLUME_DOWN, Control::VOLUME_UP,
};

constexpr std::size_t index_of(Control control) { return static_cast<std::size_t>(control); }

// "MOVE_LEFT", "SOFT_DROP", ...: the control's name in the options file.
std::string_view name(Control control);
std::optional<Control> control_named(std::string_view text);
// The command the control's inputs give.
bindings::Command command_of(Control control);

// A control's inputs, in the order they were chosen. Every control keeps a key, so the
// keyboard alone always plays; a pad input is a button or a direction of the left stick.
struct Inputs {
    std::vector<SDL_Keycode> keys;
    std::vector<bindings::Input> pad;
    friend bool operator==(const Inputs&, const Inputs&) = default;
};

// The most a control holds, so that its row on the options card has room for them.
inline constexpr std::size_t MAX_KEYS = 4;
inline constexpr std::size_t MAX_PAD_INPUTS = 3;

// Every control's inputs, indexed by index_of.
using Choices = std::array<Inputs, CONTROLS.size()>;

// What the default binding table gives each control.
const Choices& default_choices();

// The binding set the choices make: the default table, with the rows of each control
// whose inputs differ replaced by rows for its chosen ones, where its first row stood (so
// the defaults give exactly the default table). Raises logic_error for a control with no
// key or with more than the most it may hold, and for a clash, naming the rows.
bindings::Bindings bindings_for(const Choices& choices);

// The names inputs are written with in the options file and shown with: SDL's own names
// ("Left", "A", "Keypad Enter"; "dpleft", "a", "leftshoulder"), and "stick left", "stick
// up", ... for the left stick. None for a name SDL does not know.
std::string key_name(SDL_Keycode key);
std::optional<SDL_Keycode> key_named(std::string_view text);
std::string pad_name(const bindings::Input& pad_input);
std::optional<bindings::Input> pad_named(std::string_view text);

// An input as the options card letters it: upper case, in the lettering's characters
// (printable ASCII): "LEFT CTRL", "KEYPAD +", "D-PAD LEFT", "L SHOULDER", "STICK UP". A key
// whose name has other characters is "KEY" and its code.
std::string shown_name(const bindings::Input& input);
// Shorter, for the play screen's narrow key legend: "CTRL" for either Ctrl (and so for
// Shift, Alt and GUI), "ESC" for Escape.
std::string legend_name(SDL_Keycode key);

// The play screen's key legend, row by row: the controls each row names keys of (a row
// may name two), and how many keys of each, in the legend's order (the poster letters
// the row's action beside them).
struct LegendRow {
    Control first;
    std::optional<Control> second;
    std::size_t keys_each;
};
inline constexpr std::array<LegendRow, 7> LEGEND_ROWS = {{
    {Control::MOVE_LEFT, Control::MOVE_RIGHT, 1},
    {Control::SOFT_DROP, std::nullopt, 1},
    {Control::HARD_DROP, std::nullopt, 1},
    {Control::ROTATE_CW, std::nullopt, 2},
    {Control::ROTATE_CCW, std::nullopt, 2},
    {Control::HOLD, std::nullopt, 2},
    {Control::PAUSE, std::nullopt, 2},
}};
// Each legend row's key names (legend_name), a name shown once however many keys have it.
std::array<std::vector<std::string>, LEGEND_ROWS.size()> legend_keys(const Choices& choices);

// Why `choices` would refuse `input` as one more input of `control`: what already gives
// something else with it, in the words the options card shows ("ROTATE CW", "START",
// "THE FULL SCREEN"), or none when it is free. An input of the control's own is free, and
// so is an input that only moves the title menu (the menu holds there alone, where no
// move of the game applies), unless the table refuses the pair.
std::optional<std::string> taken_by(const Choices& choices, Control control,
                                    const bindings::Input& input);

// The control's label on the options card: "MOVE LEFT", "ROTATE CW", "VOLUME DOWN".
std::string label(Control control);

}  // namespace player_bindings

using player_bindings::Control;

}  // namespace ntk
