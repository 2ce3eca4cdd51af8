#pragma once
// The bottom of the play screen: the banner's aged wash, the frame band, the
// playfield ground with its articulation dots and locked stack, and the placement of
// the falling piece and its ghost. Also the one mapping from a board cell to its
// rectangle in the window, which the effects use too.
#include "poster/textures.hpp"
#include "rules/board.hpp"

namespace ntk::render_field {

inline constexpr Rect BANNER_BOX{32, 64, 288, 704};
inline constexpr Rect FRAME_OUTER_BOX{352, 64, 392, 704};
inline constexpr Rect PLAYFIELD_INNER_BOX = textures::PLAYFIELD_INNER_BOX;
inline constexpr int FRAME_BAND_PX = 40;
inline constexpr int CELL_PX = 26;

// The window rectangle of a visible board cell; a hidden or off-board row, a column
// off the board, or a board that does not fill the inner box is refused.
Rect cell_rect(int row, int col);

}  // namespace ntk::render_field
