/*
 * Paints the volume bar from a settings view and builds its damage key from the same three fields;
 * a field newly read by the drawing must join the key too, or its change would leave the key
 * equal.
 */
#include "screens/volume_osd.hpp"

#include "poster/lettering.hpp"
#include "shell/render_scale.hpp"

namespace ntk::volume_osd {

std::string_view osd_label(const SettingsView& view) {
    return view.music_enabled ? OSD_LABEL_ON : OSD_LABEL_OFF;
}

void draw_volume_osd(const render::Canvas& canvas, lettering::LetteringCache& letters,
                     textures::TextureCache& textures, const SettingsView& view) {
    if (!view.osd_visible) {
        return;
    }
    const int k = canvas.scale();
    lettering::draw_card(canvas, OSD_CARD_BOX);
    const textures::SharedSurface label =
        lettering::plain_run(letters, OSD_LABEL_STEP, osd_label(view), OSD_INK_RGB, k);
    render::blit_over(canvas, *label,
                      lettering::device_text_origin(letters, OSD_LABEL_STEP, OSD_LABEL_ORIGIN, k));
    // The level is passed on even with music off, when only the label differs.
    lettering::draw_segments(canvas, OSD_SEGMENT_BOXES, view.volume, OSD_INK_RGB);
    // Comes last so the grain goes over card, label and segments together.
    textures::apply_grain(canvas, textures, OSD_CARD_BOX, textures::GRAIN_ALPHA_QUIET, k);
}

std::vector<std::int64_t> osd_region_key(const SettingsView& view) {
    if (!view.osd_visible) {
        // Volume or music changes made while hidden leave the key equal.
        return {0};
    }
    return {1, view.music_enabled ? 1 : 0, view.volume};
}

}  // namespace ntk::volume_osd
