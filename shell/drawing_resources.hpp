#pragma once
// What the drawing code keeps between frames: the open faces and rendered runs, the
// treatments' tiles, the motif runs, the emblems, the red regions and the effects' fringe
// patches. Each is its module's own handle, its contents private to the module; this
// only holds them together, so that one object owns them and a drawing call names in its
// arguments the ones it may touch. Their faces and surfaces must be freed while SDL_ttf
// and SDL are up: the application holds one for as long as it draws, and every program
// makes its application inside an app::SdlRun, which stops the libraries only after.
#include "poster/hud_emblem.hpp"
#include "poster/lettering.hpp"
#include "poster/render_pieces.hpp"
#include "poster/textures.hpp"
#include "screens/effects_draw.hpp"
#include "screens/screen_title.hpp"

namespace ntk::render {

struct DrawingResources {
    lettering::LetteringCache letters;
    ntk::textures::TextureCache textures;
    render_pieces::MotifCache motifs;
    render_hud::FanCache fans;
    screen_title::RedRegionCache red_regions;
    effects::FringeCache fringes;
};

}  // namespace ntk::render
