/*
 * Lays out and draws the options card from an OptionsView, in a CONTROLS form with key and pad
 * columns or a plainer form for other sections. The view becomes a list of text runs, each fitted
 * to its field, plus a slab and an underline for the selected row. Drawing and the cache key both
 * build on options_runs and options_selection, so the key follows what is printed. Nothing is kept
 * between calls except what the lettering and texture caches hold.
 */
#include "screens/options_overlay.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "poster/lettering.hpp"
#include "poster/theme.hpp"
#include "shell/render_scale.hpp"

namespace ntk::screen_overlay {

namespace {

// Empty text gives no parts, and a separator at the very end adds no empty last part, because the
// loop stops once nothing is left.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t at = text.find(STATE_SEPARATOR);
        parts.emplace_back(text.substr(0, at));
        text = at == std::string_view::npos ? std::string_view{}
                                            : text.substr(at + STATE_SEPARATOR.size());
    }
    return parts;
}

// The separator goes in only once some text exists, so the result never starts with one.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : std::string(STATE_SEPARATOR)) + part;
    }
    return text;
}

CardRun text_run(std::string_view step, std::string text, int x, int right, int top) {
    return CardRun{std::string(step), std::move(text), {},
                   Rect{x, top, right - x, theme::type_step(step).px}, top, false};
}

// The run at the largest text step down from the row step at which it fits; at the
// smallest, the names from the end give way to a count of them ("+2"), and a single name
// too long even then is cut short, so a player's own keys never push a run off its field.
CardRun fitted_run(lettering::LetteringCache& letters, const std::string& text, int x, int right,
                   int top) {
    const int width = right - x;
    // The whole text is tried at each step first, so a run shrinks before it loses a name.
    const std::optional<std::string_view> step = lettering::first_fitting_step(
        lettering::display_steps_down_from(OPTIONS_ROW_STEP), [&](std::string_view candidate) {
            return lettering::overflow_px(letters, candidate, text, width) == 0;
        });
    if (step) {
        return text_run(*step, text, x, right, top);
    }
    const std::string_view smallest = lettering::display_steps_down_from(OPTIONS_ROW_STEP).back();
    std::vector<std::string> names = split(text);
    const std::size_t all = names.size();
    std::string shown = text;
    // The count covers every name dropped so far: five names cut to three end in "+2". The loop
    // stops at one name, so names.front() below still has something to return after dropping.
    while (names.size() > 1 && lettering::overflow_px(letters, smallest, shown, width) > 0) {
        names.pop_back();
        shown = joined(names) + std::string(STATE_SEPARATOR) + "+" +
                std::to_string(all - names.size());
    }
    // Reached when even one name with its count is too wide: the count goes too, leaving the name
    // all the room.
    if (lettering::overflow_px(letters, smallest, shown, width) > 0) {
        shown = names.front();  // a name alone (ASCII, as every shown name is), cut short
    }
    return text_run(smallest, lettering::cut_to_fit(letters, smallest, std::move(shown), width), x,
                    right, top);
}

// The first N or R of the heading wears the ornament.
std::vector<int> ornament_of(const std::string& heading) {
    // CONTROLS and HANDLING both give index 2, their N; a heading with neither letter gets no
    // ornament.
    const std::size_t at = heading.find_first_of("NR");
    return at == std::string::npos ? std::vector<int>{} : std::vector<int>{static_cast<int>(at)};
}

bool shows_controls(const OptionsView& view) {
    return view.section == "CONTROLS";
}

const OptionsColumns& columns_of(const OptionsView& view) {
    return shows_controls(view) ? CONTROLS_COLUMNS : HANDLING_COLUMNS;
}

// The last rows of the view are the foot rows, one per entry in OPTIONS_FOOT_ROW_TOPS. Adding on
// the left rather than subtracting from the size keeps the unsigned arithmetic from wrapping when
// the view has fewer rows than that.
bool is_foot_row(const OptionsView& view, std::size_t index) {
    return index + OPTIONS_FOOT_ROW_TOPS.size() >= view.rows.size();
}

// A foot row's label may run to the card's right limit instead of stopping at the label column.
int label_right(const OptionsView& view, std::size_t index) {
    return is_foot_row(view, index) ? OPTIONS_RIGHT : columns_of(view).label_right;
}

}  // namespace

int options_row_pitch(const OptionsView& view) {
    return shows_controls(view) ? OPTIONS_CONTROLS_ROW_PITCH_PX : OPTIONS_ROW_PITCH_PX;
}

int options_row_top(std::size_t index, const OptionsView& view) {
    const std::size_t feet = OPTIONS_FOOT_ROW_TOPS.size();
    if (is_foot_row(view, index)) {
        // With 10 rows and 2 foot tops, row 8 takes top 0 and row 9 takes top 1. An index past the
        // last row makes at() throw.
        return OPTIONS_FOOT_ROW_TOPS.at(index + feet - view.rows.size());
    }
    return OPTIONS_ROW_FIRST_TOP + options_row_pitch(view) * static_cast<int>(index);
}

// Runs come out in a fixed order: heading, line, column heads, then each row's label, value and
// pad. An empty value or pad adds no run.
CardRuns options_runs(lettering::LetteringCache& letters, const OptionsView& view) {
    const OptionsColumns& columns = columns_of(view);
    CardRuns runs{
        fitted_heading(letters,
                       CardRun{std::string(HEADING_STEP), view.section, ornament_of(view.section),
                               OPTIONS_HEADING_FIELD, OPTIONS_HEADING_CAP_TOP, true}),
        fitted_run(letters, view.line, OPTIONS_LINE_FIELD.x, OPTIONS_LINE_FIELD.x + OPTIONS_LINE_FIELD.w,
                   OPTIONS_LINE_FIELD.y),
    };
    if (shows_controls(view)) {
        runs.push_back(text_run(OPTIONS_HEAD_STEP, "KEYS", columns.value_x, columns.value_right,
                                OPTIONS_COLUMN_HEAD_TOP));
        runs.push_back(text_run(OPTIONS_HEAD_STEP, "PAD", columns.pad_x, columns.pad_right,
                                OPTIONS_COLUMN_HEAD_TOP));
    }
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const options_view::OptionsRow& row = view.rows[i];
        const int top = options_row_top(i, view);
        runs.push_back(fitted_run(letters, row.label, columns.label_x, label_right(view, i), top));
        if (!row.value.empty()) {
            runs.push_back(fitted_run(letters, row.value, columns.value_x, columns.value_right, top));
        }
        if (!row.pad.empty()) {
            runs.push_back(fitted_run(letters, row.pad, columns.pad_x, columns.pad_right, top));
        }
    }
    return runs;
}

std::array<Rect, 2> options_selection(lettering::LetteringCache& letters,
                                      const OptionsView& view) {
    // Throws when the selected index is not a row of the view, so an empty view cannot be laid out
    // here.
    const int top = options_row_top(view.selected, view);
    const OptionsColumns& columns = columns_of(view);
    // Fitted with the same arguments as in options_runs, so the underline matches the label as
    // printed, even when it was shrunk or cut.
    const CardRun label = fitted_run(letters, view.rows.at(view.selected).label, columns.label_x,
                                     label_right(view, view.selected), top);
    const Rect slab{OPTIONS_SLAB_X, top - OPTIONS_SLAB_RISE_PX, lettering::SELECTION_SLAB_W,
                    OPTIONS_ROW_PITCH_PX};
    const Rect underline{label.x(), top + OPTIONS_UNDERLINE_DROP_PX,
                         lettering::step_text_width(letters, label.step, label.latin),
                         lettering::SELECTION_UNDERLINE_PX};
    return {slab, underline};
}

std::vector<std::int64_t> options_key(lettering::LetteringCache& letters, const OptionsView& view) {
    std::vector<std::int64_t> key = card_runs_key(options_runs(letters, view));
    // Moving the selection can leave every run unchanged, so the marks' rectangles must be in the
    // key too.
    for (const Rect& mark : options_selection(letters, view)) {
        key.insert(key.end(), {mark.x, mark.y, mark.w, mark.h});
    }
    return key;
}

void draw_options_card(const render::Canvas& canvas, lettering::LetteringCache& letters,
                       textures::TextureCache& textures, const OptionsView& view) {
    draw_overlay_card(canvas, textures, OPTIONS_CARD_BOX, OPTIONS_RULE_BOX);
    // The names bind by position, so they must keep the order in which options_selection returns
    // the two rectangles.
    const auto [slab, underline] = options_selection(letters, view);
    render::fill(canvas, lettering::SELECTION_SLAB_INK_RGB, slab);
    render::fill(canvas, lettering::SELECTION_UNDERLINE_INK_RGB, underline);
    // The text goes on after the slab, which would otherwise cover the selected label; the grain
    // comes last so it lies over card, marks and text alike.
    draw_card_runs(canvas, letters, options_runs(letters, view));
    textures::apply_grain(canvas, textures, OPTIONS_CARD_BOX, textures::GRAIN_ALPHA_QUIET,
                          canvas.scale());
}

}  // namespace ntk::screen_overlay
