/*
 * Turns a player's chosen keys and pad inputs into a binding set, and turns inputs into text and
 * back for the options file, the options card and the key legend. The default table is the base:
 * default_choices reads each control's inputs off it, and rows_for starts from that table and
 * swaps rows just where a choice differs. bindings_for checks the counts and then builds the set,
 * where a clash raises logic_error. taken_by asks beforehand whether one more input would fit, by
 * looking through the current rows and, for a title-menu input, by building a trial set.
 */
#include "audio/player_bindings.hpp"

#include <algorithm>
#include <cctype>
#include <utility>
#include <functional>
#include <stdexcept>

#include "audio/settings_keys.hpp"
#include "rules/errors.hpp"

namespace ntk::player_bindings {

namespace {

using bindings::Binding;
using bindings::Command;
using bindings::Input;
using bindings::Key;
using input::Action;

// pad_name writes this prefix and pad_named strips it, so the two must share one text, its
// trailing space included.
constexpr std::string_view STICK_PREFIX = "stick ";

// The buttons whose SDL names read badly on a card; the others are their names upper case.
constexpr std::array<std::pair<SDL_GameControllerButton, const char*>, 8> PAD_BUTTON_NAMES = {{
    {SDL_CONTROLLER_BUTTON_DPAD_UP, "D-PAD UP"},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "D-PAD DOWN"},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "D-PAD LEFT"},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "D-PAD RIGHT"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "L SHOULDER"},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "R SHOULDER"},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, "L STICK IN"},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "R STICK IN"},
}};

std::string upper(std::string text) {
    // toupper is undefined for a negative char, hence the unsigned parameter. Bytes from 0x80 up
    // belong to longer UTF-8 characters and pass unchanged, so shown_name can still see that a
    // name is not ASCII.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c < 0x80 ? std::toupper(c) : c);
    });
    return text;
}

// The key inside an input when it needs no modifier, else null; the pointer lives no longer than
// the input. A row whose key needs a modifier therefore does not count as a control's own, and
// rebinding leaves it in the table.
const Key* plain_key(const Input& input) {
    const Key* key = std::get_if<Key>(&input);
    return key != nullptr && key->needs_one_of == KMOD_NONE ? key : nullptr;
}

bool is_pad(const Input& input) {
    return !std::holds_alternative<Key>(input);
}

bool is_key_row_of(const Binding& row, Control control) {
    return plain_key(row.input) != nullptr && row.command == command_of(control);
}

bool is_pad_row_of(const Binding& row, Control control) {
    return is_pad(row.input) && row.command == command_of(control);
}

// Where a control's pad inputs hold: where its first default pad row does (D-pad up
// drops only in play, since it moves the title menu), else on every screen.
bindings::Screens pad_screens(Control control) {
    // The search goes through the default table and not the player's rows, so the screens stay the
    // same even after the control's pad list was emptied and filled again.
    for (const Binding& row : bindings::default_rows()) {
        if (is_pad_row_of(row, control)) {
            return row.screens;
        }
    }
    return bindings::EVERY_SCREEN;
}

// Replaces the rows `matches` picks by `replacement`, where the first of them stood (at
// the end when there was none).
void replace_rows(std::vector<Binding>& rows, const std::function<bool(const Binding&)>& matches,
                  const std::vector<Binding>& replacement) {
    const auto first = std::find_if(rows.begin(), rows.end(), matches);
    // The place is kept as a number because erasing invalidates iterators. It stays right after
    // the erase, since no row before the first match is removed: with matches at 3 and 5 of ten
    // rows, eight remain and the new rows go in at 3. With no match it equals the size, nothing is
    // erased and the insert appends.
    const auto at = first - rows.begin();
    std::erase_if(rows, matches);
    rows.insert(rows.begin() + at, replacement.begin(), replacement.end());
}

void check_counts(Control control, const Inputs& inputs) {
    const std::string what = "the control " + quoted(name(control));
    // Only the keys must not be empty; a control may go without pad inputs.
    if (inputs.keys.empty()) {
        throw std::logic_error(what + " has no key; the keyboard alone must always play");
    }
    if (inputs.keys.size() > MAX_KEYS || inputs.pad.size() > MAX_PAD_INPUTS) {
        throw std::logic_error(what + " holds more than " + std::to_string(MAX_KEYS) +
                               " keys or " + std::to_string(MAX_PAD_INPUTS) + " pad inputs");
    }
}

std::vector<Binding> key_rows(Control control, const Inputs& inputs) {
    std::vector<Binding> rows;
    for (const SDL_Keycode key : inputs.keys) {
        // A chosen key holds on every screen, whatever screens the default rows it replaces were
        // limited to.
        rows.push_back({Key{key}, bindings::EVERY_SCREEN, command_of(control)});
    }
    return rows;
}

std::vector<Binding> pad_rows(Control control, const Inputs& inputs) {
    std::vector<Binding> rows;
    for (const Input& pad : inputs.pad) {
        rows.push_back({pad, pad_screens(control), command_of(control)});
    }
    return rows;
}

// What the options card calls whatever gives `command`.
std::string owner_label(const Command& command) {
    // The controls come first, so the broader answers below are left for commands that no control
    // gives. The label is the control's and not the command's: a row giving SOFT_DROP_ON is called
    // "SOFT DROP".
    for (const Control control : CONTROLS) {
        if (command == command_of(control)) {
            return label(control);
        }
    }
    if (std::holds_alternative<bindings::MenuMove>(command)) {
        return "THE TITLE MENU";
    }
    if (std::holds_alternative<bindings::WindowCommand>(command)) {
        return "FULL SCREEN";
    }
    return "START";  // Enter and the pad's Start: START, RESTART
}

bool chosen_already(const Inputs& inputs, const Input& input) {
    // Plain keys are compared by code alone, pad inputs as whole values.
    if (const Key* key = plain_key(input)) {
        return std::find(inputs.keys.begin(), inputs.keys.end(), key->code) != inputs.keys.end();
    }
    return std::find(inputs.pad.begin(), inputs.pad.end(), input) != inputs.pad.end();
}

// Takes the choices by value and returns the changed copy, so taken_by can try an input without
// touching the player's choices. The counts are not checked here: a control with four keys comes
// back with five.
Choices with_input(Choices choices, Control control, const Input& input) {
    Inputs& inputs = choices[index_of(control)];
    if (const Key* key = plain_key(input)) {
        inputs.keys.push_back(key->code);
    } else {
        inputs.pad.push_back(input);
    }
    return choices;
}

// The rows the choices make, with no check of the counts: bindings_for checks them, and
// taken_by asks about one input more than a full control may hold.
std::vector<Binding> rows_for(const Choices& choices) {
    std::vector<Binding> rows = bindings::default_rows();
    for (const Control control : CONTROLS) {
        const Inputs& chosen = choices[index_of(control)];
        const Inputs& given = default_choices()[index_of(control)];
        // Order counts in this comparison: the same two keys swapped are a change, and their rows
        // are rewritten in the chosen order. Equal lists leave the default rows alone, with the
        // screens they have. Keys and pad inputs are compared apart, so a new key does not disturb
        // the control's pad rows.
        if (chosen.keys != given.keys) {
            replace_rows(
                rows, [control](const Binding& row) { return is_key_row_of(row, control); },
                key_rows(control, chosen));
        }
        if (chosen.pad != given.pad) {
            replace_rows(
                rows, [control](const Binding& row) { return is_pad_row_of(row, control); },
                pad_rows(control, chosen));
        }
    }
    return rows;
}

}  // namespace

// These names are part of the file format: control_named matches them exactly, case included, and
// label derives the card's text from them, so renaming one breaks saved files. The "?" is left for
// a value outside the enumerators.
std::string_view name(Control control) {
    switch (control) {
        case Control::MOVE_LEFT:
            return "MOVE_LEFT";
        case Control::MOVE_RIGHT:
            return "MOVE_RIGHT";
        case Control::SOFT_DROP:
            return "SOFT_DROP";
        case Control::HARD_DROP:
            return "HARD_DROP";
        case Control::ROTATE_CW:
            return "ROTATE_CW";
        case Control::ROTATE_CCW:
            return "ROTATE_CCW";
        case Control::HOLD:
            return "HOLD";
        case Control::PAUSE:
            return "PAUSE";
        case Control::RESTART:
            return "RESTART";
        case Control::MUSIC:
            return "MUSIC";
        case Control::VOLUME_DOWN:
            return "VOLUME_DOWN";
        case Control::VOLUME_UP:
            return "VOLUME_UP";
    }
    return "?";
}

std::optional<Control> control_named(std::string_view text) {
    for (const Control control : CONTROLS) {
        if (name(control) == text) {
            return control;
        }
    }
    return std::nullopt;
}

std::string label(Control control) {
    std::string text(name(control));
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// Ties a control to its rows: they are both recognised and built by this command. Two controls
// must not share a command, or each would claim and replace the other's rows.
Command command_of(Control control) {
    switch (control) {
        case Control::MOVE_LEFT:
            return Action::MOVE_LEFT;
        case Control::MOVE_RIGHT:
            return Action::MOVE_RIGHT;
        case Control::SOFT_DROP:
            return Action::SOFT_DROP_ON;
        case Control::HARD_DROP:
            return Action::HARD_DROP;
        case Control::ROTATE_CW:
            return Action::ROTATE_CW;
        case Control::ROTATE_CCW:
            return Action::ROTATE_CCW;
        case Control::HOLD:
            return Action::HOLD;
        case Control::PAUSE:
            return Action::PAUSE;
        case Control::RESTART:
            return Action::NEW_RUN;
        case Control::MUSIC:
            return SettingsCommand::TOGGLE_MUSIC;
        case Control::VOLUME_DOWN:
            return SettingsCommand::VOLUME_DOWN;
        case Control::VOLUME_UP:
            return SettingsCommand::VOLUME_UP;
    }
    return Action::QUIT;
}

const Choices& default_choices() {
    // Read off the default table once: it is the one place the defaults are written.
    static const Choices DEFAULTS = [] {
        Choices choices;
        // The order of the table's rows becomes the order of a control's inputs, which rows_for
        // later compares against.
        for (const Binding& row : bindings::default_rows()) {
            for (const Control control : CONTROLS) {
                Inputs& inputs = choices[index_of(control)];
                if (is_key_row_of(row, control)) {
                    inputs.keys.push_back(plain_key(row.input)->code);
                } else if (is_pad_row_of(row, control) && !chosen_already(inputs, row.input)) {
                    // A pad input with several default rows for the same control is listed once,
                    // so it does not use up two of the control's places.
                    inputs.pad.push_back(row.input);
                }
            }
        }
        return choices;
    }();
    return DEFAULTS;
}

bindings::Bindings bindings_for(const Choices& choices) {
    // The counts of all controls are checked before the table is built, so a wrong count is
    // reported ahead of a clash.
    for (const Control control : CONTROLS) {
        check_counts(control, choices[index_of(control)]);
    }
    return bindings::Bindings(rows_for(choices));
}

std::string key_name(SDL_Keycode key) {
    return SDL_GetKeyName(key);
}

std::optional<SDL_Keycode> key_named(std::string_view text) {
    // SDL needs a null-terminated text, which a string_view does not promise, hence the copy. SDL
    // answers SDLK_UNKNOWN for a name it does not know, and that becomes none.
    const SDL_Keycode key = SDL_GetKeyFromName(std::string(text).c_str());
    return key != SDLK_UNKNOWN ? std::optional<SDL_Keycode>(key) : std::nullopt;
}

std::string pad_name(const Input& pad_input) {
    if (const auto* stick = std::get_if<bindings::Stick>(&pad_input)) {
        return std::string(STICK_PREFIX) + std::string(bindings::name(stick->direction));
    }
    // A Key passed here has no button, and SDL gives null for a button without a name; both end as
    // "?".
    const auto* button = std::get_if<bindings::PadButton>(&pad_input);
    const char* text = button ? SDL_GameControllerGetStringForButton(button->button) : nullptr;
    return text != nullptr ? text : "?";
}

std::optional<Input> pad_named(std::string_view text) {
    if (text.starts_with(STICK_PREFIX)) {
        for (const auto direction :
             {bindings::StickDirection::LEFT, bindings::StickDirection::RIGHT,
              bindings::StickDirection::UP, bindings::StickDirection::DOWN}) {
            // For "stick up" the six characters of the prefix are dropped and "up" is compared
            // exactly with each direction's name.
            if (text.substr(STICK_PREFIX.size()) == bindings::name(direction)) {
                return bindings::Stick{direction};
            }
        }
        // A text with the prefix but no known direction ends here and is not offered to SDL as a
        // button name.
        return std::nullopt;
    }
    const SDL_GameControllerButton button =
        SDL_GameControllerGetButtonFromString(std::string(text).c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID) {
        return std::nullopt;
    }
    return bindings::PadButton{button};
}

std::string shown_name(const Input& input) {
    if (const auto* stick = std::get_if<bindings::Stick>(&input)) {
        return upper("stick " + std::string(bindings::name(stick->direction)));
    }
    if (const auto* button = std::get_if<bindings::PadButton>(&input)) {
        // The table comes before SDL's names: "leftshoulder" is shown as "L SHOULDER", while "a"
        // is not listed and falls through to its upper case, "A".
        for (const auto& [known, shown] : PAD_BUTTON_NAMES) {
            if (known == button->button) {
                return shown;
            }
        }
        return upper(pad_name(input));
    }
    const SDL_Keycode key = std::get<Key>(input).code;
    const std::string name = upper(key_name(key));
    // all_of is true for an empty text, so emptiness is tested apart. Bytes from 0x80 up fail the
    // range whether char is signed (they lie below the space) or unsigned (above the tilde). Such
    // a key is shown by its code, which still tells it from other keys.
    const bool letterable = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return c >= ' ' && c <= '~';
    });
    return letterable ? name : "KEY " + std::to_string(key);
}

std::string legend_name(SDL_Keycode key) {
    std::string name = shown_name(Key{key});
    if (name == "ESCAPE") {
        return "ESC";
    }
    for (const std::string_view side : {"LEFT ", "RIGHT "}) {
        for (const std::string_view modifier : {"CTRL", "SHIFT", "ALT", "GUI"}) {
            // The sizes must add up too, so nothing may stand between side and modifier: "LEFT
            // CTRL" is 5 + 4 = 9 characters and gives "CTRL", while the arrow key's "LEFT" stays
            // whole.
            if (name.size() == side.size() + modifier.size() && name.starts_with(side) &&
                name.ends_with(modifier)) {
                return std::string(modifier);
            }
        }
    }
    return name;
}

std::array<std::vector<std::string>, LEGEND_ROWS.size()> legend_keys(const Choices& choices) {
    std::array<std::vector<std::string>, LEGEND_ROWS.size()> legend;
    for (std::size_t i = 0; i < LEGEND_ROWS.size(); ++i) {
        const LegendRow& row = LEGEND_ROWS[i];
        std::vector<std::string>& names = legend[i];
        // A row's two controls add to one list, so a name the first control gave is not repeated
        // for the second.
        for (const std::optional<Control> control : {std::optional(row.first), row.second}) {
            if (!control) {
                continue;
            }
            const std::vector<SDL_Keycode>& keys = choices[index_of(*control)].keys;
            std::size_t named = 0;
            for (auto key = keys.begin(); key != keys.end() && named < row.keys_each; ++key) {
                const std::string name = legend_name(*key);
                // Only new names count towards keys_each. With two allowed, Left Ctrl, Right Ctrl
                // and Z give "CTRL" and "Z": the second "CTRL" is passed over without using a
                // place.
                if (std::find(names.begin(), names.end(), name) == names.end()) {
                    names.push_back(name);
                    ++named;
                }
            }
        }
    }
    return legend;
}

std::optional<std::string> taken_by(const Choices& choices, Control control, const Input& input) {
    if (chosen_already(choices[index_of(control)], input)) {
        return std::nullopt;
    }
    // Choices that already clash or hold a wrong count raise logic_error out of this function
    // here; the try below covers the trial set alone.
    const bindings::Bindings current = bindings_for(choices);
    const Command own = command_of(control);
    std::optional<std::string> menu_owner;
    for (const Binding& row : current.rows()) {
        if (row.input != input || row.command == own) {
            continue;
        }
        // An owner outside the title menu settles the answer at once. A menu row is only
        // remembered, since a later row may give the same input to something else.
        if (!std::holds_alternative<bindings::MenuMove>(row.command)) {
            return owner_label(row.command);
        }
        menu_owner = owner_label(row.command);
    }
    if (!menu_owner) {
        return std::nullopt;
    }
    // A title-menu key (W, the D-pad) may drive the game; not a music key, which the
    // title screen would hear beside its move.
    try {
        // The set is built just to see whether it raises, then dropped. It must use rows_for and
        // not bindings_for, whose count check raises logic_error as well: a control holding four
        // keys has five in the trial, and the catch would take that for a clash with the menu.
        static_cast<void>(bindings::Bindings(rows_for(with_input(choices, control, input))));
        return std::nullopt;
    } catch (const std::logic_error&) {
        return menu_owner;
    }
}

}  // namespace ntk::player_bindings
