/*
 * Names the title rows and steps the selection between them, one row at a time.
 */
#include "audio/title_menu.hpp"

namespace ntk::title_menu {

std::string_view name(MenuItem item) {
    switch (item) {
        case MenuItem::BEGIN:
            return "BEGIN";
        case MenuItem::MUSIC:
            return "MUSIC";
        case MenuItem::VOLUME:
            return "VOLUME";
        case MenuItem::OPTIONS:
            return "OPTIONS";
    }
    return "?";
}

void TitleMenu::up() {
    // index_ is unsigned: decrementing 0 would wrap to a huge index beyond MENU_ITEMS.
    if (index_ > 0) {
        --index_;
    }
}

void TitleMenu::down() {
    if (index_ + 1 < MENU_ITEMS.size()) {
        ++index_;
    }
}

}  // namespace ntk::title_menu
