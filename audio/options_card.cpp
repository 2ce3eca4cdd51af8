/*
 * Runs the options card as a small state machine: a move or an offered input edits a copy of the
 * options held, and change() adopts that copy and hands it back only if it differs. Choosing a
 * control's row starts a wait, which the caller ends with offer() or cancel(). The selection
 * counts through one fixed list of rows, while view() shows only the rows of the current section
 * and those that belong to none. open() comes first, since it brings in the options to edit and
 * clears what an earlier opening left.
 */
#include "audio/options_card.hpp"

#include <algorithm>
#include <utility>

namespace ntk::options_card {

namespace {

constexpr const char* SEPARATOR = " · ";
constexpr const char* DEFAULT_MARK = " · DEFAULT";

// The separator goes before a part only once there is text, so one part stands alone and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : SEPARATOR) + part;
    }
    return text;
}

// The handling's page holds the sounds too: two rows are no page of their own.
std::string section_name(Section section) {
    return section == Section::HANDLING ? "HANDLING AND SOUNDS" : "CONTROLS";
}

// The section's own line: how its rows are changed, and where it stands among the two.
std::string section_line(Section section) {
    return section == Section::HANDLING
               ? "LEFT AND RIGHT CHANGE A VALUE · DOWN FOR THE CONTROLS"
               : "ENTER, THEN A KEY OR BUTTON TO ADD IT, OR ONE OF ITS OWN TO TAKE IT OFF";
}

std::string label(const Row& row) {
    switch (row.item) {
        case Item::DAS:
            return "AUTO-SHIFT DELAY (DAS)";
        case Item::ARR:
            return "AUTO-REPEAT (ARR)";
        case Item::SOFT_DROP:
            return "SOFT DROP";
        case Item::FOCUS_PAUSE:
            return "PAUSE WHEN THE WINDOW LOSES FOCUS";
        case Item::SOUNDS:
            return "SOUNDS";
        case Item::SOUND_VOLUME:
            return "SOUND VOLUME";
        case Item::CONTROL:
            return player_bindings::label(row.control);
        case Item::RESET:
            return "RESET TO DEFAULTS";
        case Item::BACK:
            return "BACK";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new item lacks its label.
    return "?";
}

// Wraps the bare key codes as inputs, so that keys and pad inputs can share inputs_text() and the
// search in offer(). The order is kept, and offer() relies on it.
std::vector<bindings::Input> key_inputs(const player_bindings::Inputs& inputs) {
    std::vector<bindings::Input> keys;
    for (const SDL_Keycode key : inputs.keys) {
        keys.push_back(bindings::Key{key});
    }
    return keys;
}

options_view::OptionsRow row_view(const Row& row, const Options& options) {
    if (row.item != Item::CONTROL) {
        return {label(row), value_text(row.item, options), {}};
    }
    const player_bindings::Inputs& inputs =
        options.controls[player_bindings::index_of(row.control)];
    return {label(row), inputs_text(key_inputs(inputs)), inputs_text(inputs.pad)};
}

bool is_key(const bindings::Input& input) {
    return std::holds_alternative<bindings::Key>(input);
}

}  // namespace

// Built on the first call and never changed afterwards, so references to its rows stay valid and
// selected_ can be a plain index into it. The controls start at index 6, after the six rows listed
// first.
const std::vector<Row>& rows() {
    static const std::vector<Row> ROWS = [] {
        std::vector<Row> list = {{Item::DAS},         {Item::ARR},    {Item::SOFT_DROP},
                                 {Item::FOCUS_PAUSE}, {Item::SOUNDS}, {Item::SOUND_VOLUME}};
        for (const Control control : player_bindings::CONTROLS) {
            list.push_back({Item::CONTROL, control});
        }
        list.push_back({Item::RESET});
        list.push_back({Item::BACK});
        return list;
    }();
    return ROWS;
}

std::optional<Section> section_of(const Row& row) {
    switch (row.item) {
        case Item::CONTROL:
            return Section::CONTROLS;
        case Item::RESET:
        case Item::BACK:
            return std::nullopt;
        // An item not named above counts as handling, so a new one with a page elsewhere needs its
        // own case.
        default:
            return Section::HANDLING;
    }
}

// Each default mark compares with the same constant that the reset and the file's reading fall
// back on. An auto-shift of 170 gives "170 MS", with the mark added only if 170 is the range's
// fallback. Items without a value of their own give an empty text.
std::string value_text(Item item, const Options& options) {
    const input::Handling& handling = options.handling;
    const auto marked = [](std::string text, bool is_default) {
        return is_default ? text + DEFAULT_MARK : text;
    };
    switch (item) {
        case Item::DAS:
            return marked(std::to_string(handling.das_ms) + " MS",
                          handling.das_ms == options::DAS_MS.fallback);
        case Item::ARR:
            return marked(handling.arr_ms == input::INSTANT_AUTO_REPEAT
                              ? std::string("0 MS · TO THE WALL")
                              : std::to_string(handling.arr_ms) + " MS",
                          handling.arr_ms == options::ARR_MS.fallback);
        case Item::SOFT_DROP:
            return marked(handling.soft_drop_factor == gravity::INSTANT_SOFT_DROP
                              ? std::string("INSTANT")
                              : std::to_string(handling.soft_drop_factor) + " TIMES GRAVITY",
                          handling.soft_drop_factor == options::SOFT_DROP_FACTOR.fallback);
        case Item::FOCUS_PAUSE:
            return marked(options.pause_on_focus_loss ? "ON" : "OFF",
                          options.pause_on_focus_loss == options::DEFAULT_PAUSE_ON_FOCUS_LOSS);
        case Item::SOUNDS:
            return marked(options.sounds.enabled ? "ON" : "OFF",
                          options.sounds.enabled == sound_settings::DEFAULT_ENABLED);
        case Item::SOUND_VOLUME:
            return marked(std::to_string(options.sounds.volume) + " OF " +
                              std::to_string(options::SOUND_VOLUME.max),
                          options.sounds.volume == options::SOUND_VOLUME.fallback);
        default:
            return {};
    }
}

std::string inputs_text(const std::vector<bindings::Input>& inputs) {
    std::vector<std::string> names;
    for (const bindings::Input& input : inputs) {
        names.push_back(player_bindings::shown_name(input));
    }
    return joined(names);
}

// The assignment of a fresh card resets the selection, the section, the wait and the line in one
// go, so it has to come before the two lines that set the new state.
void OptionsCard::open(const Options& options) {
    *this = OptionsCard{};
    open_ = true;
    options_ = options;
}

// An edit that ends where it began, such as a step at the end of a range, gives an empty outcome,
// so the caller has nothing to save or put in force.
Outcome OptionsCard::change(Options options) {
    if (options == options_) {
        return {};
    }
    options_ = std::move(options);
    return {options_, false};
}

Outcome OptionsCard::move(Move move) {
    // Has a meaning for LEFT and RIGHT only; the other moves also get -1 here but never use it.
    const int direction = move == Move::RIGHT ? +1 : -1;
    Options changed = options_;
    input::Handling& handling = changed.handling;
    // A note or refusal lasts until the next move, even if that move changes nothing.
    line_.clear();
    switch (move) {
        case Move::UP:
        case Move::DOWN:
            // The index is unsigned, so the test against 0 must come before the subtraction, which
            // would otherwise wrap round to a huge value. Both ends stop rather than wrap.
            selected_ = move == Move::UP ? (selected_ > 0 ? selected_ - 1 : 0)
                                         : std::min(selected_ + 1, rows().size() - 1);
            // RESET and BACK have no section, so the page last shown stays up while one of them is
            // selected.
            shown_ = section_of(row()).value_or(shown_);
            return {};
        case Move::BACK:
            open_ = false;
            return {{}, true};
        case Move::LEFT:
        case Move::RIGHT:
            switch (row().item) {
                case Item::DAS:
                    // From an off-grid 175, RIGHT gives 180 and LEFT gives 170: the grid value
                    // below is 50 + 125 / 10 * 10 = 170, and only the step up adds 10.
                    handling.das_ms = options::stepped(options::DAS_MS, handling.das_ms, direction);
                    break;
                case Item::ARR:
                    handling.arr_ms = options::stepped(options::ARR_MS, handling.arr_ms, direction);
                    break;
                case Item::SOFT_DROP:
                    // This follows the ladder of factors, not a fixed step: from 25, RIGHT gives
                    // 30 and LEFT gives 20. RIGHT from 80 gives instant, which is stored as 0
                    // though it is the fastest, and LEFT from instant gives 80.
                    handling.soft_drop_factor =
                        options::stepped_soft_drop(handling.soft_drop_factor, direction);
                    break;
                case Item::FOCUS_PAUSE:
                    // LEFT and RIGHT both flip an on/off row, so the direction plays no part.
                    changed.pause_on_focus_loss = !changed.pause_on_focus_loss;
                    break;
                case Item::SOUNDS:
                    changed.sounds.enabled = !changed.sounds.enabled;
                    break;
                case Item::SOUND_VOLUME:
                    // Never turns the sounds on, as the music's volume never turns it on.
                    changed.sounds.volume =
                        options::stepped(options::SOUND_VOLUME, changed.sounds.volume, direction);
                    break;
                default:
                    break;
            }
            return change(std::move(changed));
        case Move::CHOOSE:
            break;
    }
    // Only CHOOSE gets this far, as the other moves have returned above.
    switch (row().item) {
        case Item::FOCUS_PAUSE:
        case Item::SOUNDS:
            return this->move(Move::RIGHT);  // an on/off row: choosing it switches it
        case Item::CONTROL:
            listening_ = true;
            return {};
        case Item::RESET:
            // What the card shows; the choices it does not show stay the player's.
            handling = Options{}.handling;
            changed.pause_on_focus_loss = options::DEFAULT_PAUSE_ON_FOCUS_LOSS;
            changed.sounds = sound_settings::DEFAULT;
            changed.controls = player_bindings::default_choices();
            line_ = "THE DEFAULTS ARE BACK";
            // With the defaults already in force the outcome is empty, yet the note still shows.
            return change(std::move(changed));
        case Item::BACK:
            open_ = false;
            return {{}, true};
        default:
            return {};
    }
}

// Meant for a wait begun on a CONTROL row; on another row, row().control would be just the field's
// default. Every path sets line_, and a refusal returns without change(), so the edited copy is
// dropped and options_ stays as it was.
Outcome OptionsCard::offer(const bindings::Input& input) {
    // Cleared before any check, so a refused input ends the wait too and the player has to choose
    // the row again.
    listening_ = false;
    const Control control = row().control;
    const std::string name = player_bindings::shown_name(input);
    const std::string owner = player_bindings::label(control);
    Options changed = options_;
    player_bindings::Inputs& inputs = changed.controls[player_bindings::index_of(control)];
    const bool key = is_key(input);
    // A copy in the same order as the stored list, so a position found in it is also the position
    // to erase there.
    const std::vector<bindings::Input> own = key ? key_inputs(inputs) : inputs.pad;
    const auto at = std::find(own.begin(), own.end(), input);
    // Tested before the limit below, so that a full control can still have one of its inputs taken
    // off.
    if (at != own.end()) {
        // Only keys have this minimum; the last pad input may be taken off, leaving the list
        // empty.
        if (key && inputs.keys.size() == 1) {
            line_ = owner + " KEEPS ONE KEY AT LEAST";
            return {};
        }
        const auto index = at - own.begin();
        if (key) {
            inputs.keys.erase(inputs.keys.begin() + index);
        } else {
            inputs.pad.erase(inputs.pad.begin() + index);
        }
        line_ = name + " TAKEN OFF " + owner;
        return change(std::move(changed));
    }
    if (const auto taken = player_bindings::taken_by(options_.controls, control, input)) {
        line_ = name + " IS BOUND TO " + *taken;
        return {};
    }
    // Keys and pad inputs are counted apart, so a control with all its keys can still take a
    // button.
    const std::size_t most = key ? player_bindings::MAX_KEYS : player_bindings::MAX_PAD_INPUTS;
    if (own.size() >= most) {
        line_ = owner + " HAS " + std::to_string(most) + (key ? " KEYS" : " BUTTONS") +
                " · CHOOSE IT AND PRESS ONE TO TAKE IT OFF";
        return {};
    }
    if (key) {
        inputs.keys.push_back(std::get<bindings::Key>(input).code);
    } else {
        inputs.pad.push_back(input);
    }
    line_ = name + " ADDED TO " + owner;
    return change(std::move(changed));
}

void OptionsCard::cancel() {
    listening_ = false;
    line_.clear();
}

// While waiting, the prompt takes the place of any note; otherwise a note comes before the
// section's own line.
OptionsView OptionsCard::view() const {
    OptionsView view;
    view.section = section_name(shown_);
    view.listening = listening_;
    if (listening_) {
        view.line = "PRESS A KEY OR BUTTON FOR " + player_bindings::label(row().control) +
                    " · ESCAPE OR BACK CANCELS";
    } else {
        view.line = line_.empty() ? section_line(shown_) : line_;
    }
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        const std::optional<Section> section = section_of(row);
        if (section && *section != shown_) {
            continue;
        }
        // The view's index counts shown rows only, so it is taken just before the row is added.
        // With the first control chosen, selected_ is 6, but the six handling rows were skipped
        // and view.selected becomes 0.
        if (i == selected_) {
            view.selected = view.rows.size();
        }
        view.rows.push_back(row_view(row, options_));
    }
    return view;
}

}  // namespace ntk::options_card
