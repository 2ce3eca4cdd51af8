/*
 * Walks a fresh TitleMenu up and down and reads back its selection, then ties the menu's starting
 * row to the default settings view. The row order matters throughout, because row_index doubles as
 * the index into MENU_ITEMS.
 */
#include "audio/title_menu.hpp"

#include "audio/settings_view.hpp"

#include <gtest/gtest.h>

namespace ntk::title_menu {
namespace {

TEST(TitleMenu, StartsOnBeginAndClampsAtBothEndsWithoutWrapping) {
    TitleMenu menu;
    EXPECT_EQ(menu.selected(), MenuItem::BEGIN);
    menu.up();
    EXPECT_EQ(menu.selected(), MenuItem::BEGIN);
    menu.down();
    EXPECT_EQ(menu.selected(), MenuItem::MUSIC);
    menu.down();
    EXPECT_EQ(menu.selected(), MenuItem::VOLUME);
    menu.down();
    EXPECT_EQ(menu.selected(), MenuItem::OPTIONS);
    // A fourth step down from the first of four rows must stay on the last one.
    menu.down();
    EXPECT_EQ(menu.selected(), MenuItem::OPTIONS);
    EXPECT_EQ(menu.index(), row_index(MenuItem::OPTIONS));
    menu.up();
    menu.up();
    menu.up();
    EXPECT_EQ(menu.selected(), MenuItem::BEGIN);
}

TEST(TitleMenu, RowIndicesRunTopToBottom) {
    EXPECT_EQ(row_index(MenuItem::BEGIN), 0U);
    EXPECT_EQ(row_index(MenuItem::MUSIC), 1U);
    EXPECT_EQ(row_index(MenuItem::VOLUME), 2U);
    EXPECT_EQ(row_index(MenuItem::OPTIONS), 3U);
    for (const MenuItem item : MENU_ITEMS) {
        // Going from item to index and back catches an array reordered without its indices.
        EXPECT_EQ(MENU_ITEMS[row_index(item)], item) << name(item);
    }
}

TEST(SettingsView, TheDefaultViewShowsTheDefaultPreferenceOnAFreshMenu) {
    const MusicSettings fresh = music_settings::DEFAULT;
    // Built from the preference defaults, so changing either set of defaults alone fails here.
    const SettingsView view{fresh.enabled, fresh.volume, TitleMenu{}.selected(), false};
    EXPECT_EQ(view, settings_view::DEFAULT_VIEW);
    EXPECT_EQ(settings_view::DEFAULT_VIEW, (SettingsView{true, 8, MenuItem::BEGIN, false}));
}

}  // namespace
}  // namespace ntk::title_menu
