#pragma once
// The options card's state: which row is chosen, the options it shows, and whether it
// waits for a key or a button to bind. It knows no keys of its own: its caller turns
// the keyboard and the pads into its moves and offers it the inputs it waits for.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "audio/bindings.hpp"
#include "audio/options.hpp"
#include "audio/options_view.hpp"
#include "audio/player_bindings.hpp"

namespace ntk {
namespace options_card {

enum class Item { DAS, ARR, SOFT_DROP, FOCUS_PAUSE, SOUNDS, SOUND_VOLUME, CONTROL, RESET, BACK };

struct Row {
    Item item;
    Control control = Control::MOVE_LEFT;  // for CONTROL rows
    friend bool operator==(const Row&, const Row&) = default;
};

enum class Section { HANDLING, CONTROLS };

// Every row, top to bottom: the handling, the focus pause and the sounds, each control,
// then RESET TO DEFAULTS and BACK.
const std::vector<Row>& rows();
// The section a row belongs to; none for RESET and BACK, which every section shows.
std::optional<Section> section_of(const Row& row);

// What the card can be asked: move the selection, change a value, choose the row, leave.
enum class Move { UP, DOWN, LEFT, RIGHT, CHOOSE, BACK };

// What a move or an offered input did.
struct Outcome {
    std::optional<Options> changed;  // new options to put in force and save
    bool closed = false;
};

class OptionsCard {
  public:
    bool is_open() const { return open_; }
    // Opens on the first row with the options in force.
    void open(const Options& options);

    std::size_t selected() const { return selected_; }
    bool listening() const { return listening_; }
    const Options& options() const { return options_; }

    // A move while the card is open and not waiting for an input.
    Outcome move(Move move);
    // While waiting: the input becomes one more of the chosen control's (one of its own
    // is taken off instead), unless the card refuses it and says why on its line.
    Outcome offer(const bindings::Input& input);
    // While waiting: stop waiting, nothing changed.
    void cancel();

    OptionsView view() const;

  private:
    const Row& row() const { return rows()[selected_]; }
    Outcome change(Options options);

    bool open_ = false;
    std::size_t selected_ = 0;
    Section shown_ = Section::HANDLING;
    bool listening_ = false;
    Options options_;
    std::string line_;  // a refusal or a note; empty for the section's own line
};

// "170 MS", "20 TIMES GRAVITY", "INSTANT", "ON", "8 OF 10", with " · DEFAULT" for the
// value a fresh start has.
std::string value_text(Item item, const Options& options);
// A control's keys and pad inputs, as the card letters them: "LEFT · A".
std::string inputs_text(const std::vector<bindings::Input>& inputs);

}  // namespace options_card
}  // namespace ntk
