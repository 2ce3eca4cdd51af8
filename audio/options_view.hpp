#pragma once
// What the options card shows on one frame, as text: the drawer reads only this, so it
// knows nothing of the options, the bindings or where they are kept.
#include <cstddef>
#include <string>
#include <vector>

namespace ntk {
namespace options_view {

// One row: its label, then its value (the keys, for a control), then its pad inputs
// (controls only), each column already lettered.
struct OptionsRow {
    std::string label;
    std::string value;
    std::string pad;
    friend bool operator==(const OptionsRow&, const OptionsRow&) = default;
};

struct OptionsView {
    // The section on show ("HANDLING AND SOUNDS", "CONTROLS") and the line under the
    // rule: where the section stands, what the card waits for, or why it refused a key.
    std::string section;
    std::string line;
    // The section's rows, then RESET TO DEFAULTS and BACK.
    std::vector<OptionsRow> rows;
    std::size_t selected = 0;  // an index into rows
    bool listening = false;    // waiting for the next key or button
    friend bool operator==(const OptionsView&, const OptionsView&) = default;
};

}  // namespace options_view

using options_view::OptionsView;

}  // namespace ntk
