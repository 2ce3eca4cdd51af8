#include "poster/render_field.hpp"

#include <stdexcept>
#include <string>

namespace ntk::render_field {

namespace {

void require_board_fills_inner_box() {
    const int width = board::BOARD_COLS * CELL_PX;
    const int height = board::BOARD_VISIBLE_ROWS * CELL_PX;
    if (width != PLAYFIELD_INNER_BOX.w || height != PLAYFIELD_INNER_BOX.h) {
        throw std::invalid_argument(
            "the board does not fill the playfield inner box: " +
            std::to_string(board::BOARD_COLS) + " x " + std::to_string(CELL_PX) + " = " +
            std::to_string(width) + " against a width of " +
            std::to_string(PLAYFIELD_INNER_BOX.w) + ", " +
            std::to_string(board::BOARD_VISIBLE_ROWS) + " x " + std::to_string(CELL_PX) + " = " +
            std::to_string(height) + " against a height of " +
            std::to_string(PLAYFIELD_INNER_BOX.h));
    }
}

}  // namespace

Rect cell_rect(int row, int col) {
    require_board_fills_inner_box();
    if (col < 0 || col >= board::BOARD_COLS) {
        throw std::invalid_argument("column " + std::to_string(col) + " is outside the board's " +
                                    std::to_string(board::BOARD_COLS) + " columns");
    }
    if (row < board::FIRST_VISIBLE_ROW || row >= board::BOARD_ROWS) {
        throw std::invalid_argument(
            "row " + std::to_string(row) +
            " is not a visible row: rows 0..1 are the hidden spawn rows and are never drawn, "
            "and the visible rows are 2..25");
    }
    return {PLAYFIELD_INNER_BOX.x + col * CELL_PX,
            PLAYFIELD_INNER_BOX.y + (row - board::FIRST_VISIBLE_ROW) * CELL_PX, CELL_PX, CELL_PX};
}

}  // namespace ntk::render_field
