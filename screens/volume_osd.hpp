#pragma once
// The brief volume bar in the empty top margin: a small card with "VOLUME" or
// "MUSIC OFF" and one segment per volume step, drawn into the topmost layer after any
// card, from a settings view and nothing else. It has no fade: a fade would print
// colours outside the palette.
#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "audio/music_settings.hpp"
#include "audio/settings_view.hpp"
#include "poster/lettering.hpp"
#include "poster/textures.hpp"

namespace ntk::volume_osd {

inline constexpr Rect OSD_CARD_BOX{352, 8, 384, 48};
inline constexpr std::string_view OSD_LABEL_STEP = "label";
// The label's line-box top-left.
inline constexpr SDL_Point OSD_LABEL_ORIGIN{368, 20};
inline constexpr std::string_view OSD_LABEL_ON = "VOLUME";
inline constexpr std::string_view OSD_LABEL_OFF = "MUSIC OFF";
inline constexpr std::string_view OSD_INK = "ink.black";
inline constexpr theme::RGB OSD_INK_RGB = theme::palette_rgb(OSD_INK);

// One segment per volume step, left to right.
inline constexpr int OSD_SEGMENT_COUNT = music_settings::VOLUME_MAX;
inline constexpr int OSD_SEGMENT_LEFT = 480;
inline constexpr int OSD_SEGMENT_TOP = 24;
inline constexpr int OSD_SEGMENT_PX = 16;
inline constexpr int OSD_SEGMENT_PITCH_PX = 24;
inline constexpr std::array<Rect, OSD_SEGMENT_COUNT> OSD_SEGMENT_BOXES = [] {
    std::array<Rect, OSD_SEGMENT_COUNT> boxes{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i] = Rect{OSD_SEGMENT_LEFT + OSD_SEGMENT_PITCH_PX * static_cast<int>(i),
                        OSD_SEGMENT_TOP, OSD_SEGMENT_PX, OSD_SEGMENT_PX};
    }
    return boxes;
}();

// "VOLUME" while music is on, "MUSIC OFF" while it is off.
std::string_view osd_label(const SettingsView& view);

// The bar the view describes; nothing at all while view.osd_visible is false.
void draw_volume_osd(const render::Canvas& canvas, lettering::LetteringCache& letters,
                     textures::TextureCache& textures, const SettingsView& view);

// The key of the bar's damage region, OSD_CARD_BOX: (0) while hidden, (1, music enabled,
// volume) while shown. Showing, changing and hiding the bar each change it.
std::vector<std::int64_t> osd_region_key(const SettingsView& view);

}  // namespace ntk::volume_osd
