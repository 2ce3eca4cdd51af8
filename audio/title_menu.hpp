#pragma once
// The title card's four rows and which one is selected. The selection is
// navigation, not a preference: it is never saved, so every launch starts on BEGIN.
#include <array>
#include <cstddef>
#include <string_view>

namespace ntk {
namespace title_menu {

// The value is the row index, top to bottom; the title screen indexes its per-row
// tables with it.
enum class MenuItem : int { BEGIN = 0, MUSIC = 1, VOLUME = 2, OPTIONS = 3 };

inline constexpr std::array<MenuItem, 4> MENU_ITEMS = {
    MenuItem::BEGIN, MenuItem::MUSIC, MenuItem::VOLUME, MenuItem::OPTIONS,
};

constexpr std::size_t row_index(MenuItem item) { return static_cast<std::size_t>(item); }

// "BEGIN", "MUSIC", "VOLUME", "OPTIONS".
std::string_view name(MenuItem item);

class TitleMenu {
public:
    MenuItem selected() const { return MENU_ITEMS[index_]; }
    std::size_t index() const { return index_; }

    // Both clamp at the ends; nothing wraps.
    void up();
    void down();

private:
    std::size_t index_ = row_index(MenuItem::BEGIN);
};

}  // namespace title_menu

using title_menu::MenuItem;

}  // namespace ntk
