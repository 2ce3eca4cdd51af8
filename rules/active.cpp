/*
 * Holds at most one piece and changes it against a board borrowed by reference. Sideways and
 * downward moves edit a copy, ask the board whether its cells collide, and store it only when they
 * don't, so a refusal leaves the piece as it was. Turns take their placement from
 * rotation::try_rotate instead. Cells reach the board in lock(), which also ends the piece, so
 * spawn() has to run before the next change.
 */
#include "rules/active.hpp"

#include <stdexcept>
#include <utility>

namespace ntk::active {

PieceCells ActivePiece::cells() const {
    return pieces::cells_at(kind, rotation, row, col);
}

ActiveController::ActiveController(Board& board, PieceSource next_piece)
    : board_(board), next_piece_(std::move(next_piece)) {}

const ActivePiece& ActiveController::require_piece() const {
    if (!piece_) {
        // A silent no-op would hide a game that forgot to spawn.
        throw std::runtime_error(
            "there is no active piece: call spawn() first. Only cells() is defined on an "
            "empty controller");
    }
    return *piece_;
}

bool ActiveController::try_place(const ActivePiece& candidate) {
    if (board_.collides(candidate.cells())) {
        return false;
    }
    piece_ = candidate;
    return true;
}

bool ActiveController::spawn() {
    const PieceKind kind = next_piece_();
    const ActivePiece candidate{kind, Rotation::SPAWN, pieces::SPAWN_ROW, pieces::spawn_col(kind)};
    if (board_.collides(candidate.cells())) {
        // Also drops a piece still held from before, so no later call can move or lock it.
        piece_.reset();
        return false;
    }
    piece_ = candidate;
    return true;
}

bool ActiveController::move(int d_col) {
    ActivePiece candidate = require_piece();
    candidate.col += d_col;
    return try_place(candidate);
}

bool ActiveController::rotate(RotationDirection direction) {
    const ActivePiece& current = require_piece();
    const auto turned = rotation::try_rotate(board_, current.kind, current.rotation, current.row,
                                             current.col, direction);
    if (!turned) {
        return false;
    }
    // The new value is built in full before the assignment, because current refers into piece_
    // itself.
    piece_ = ActivePiece{current.kind, turned->rotation, turned->row, turned->col};
    return true;
}

bool ActiveController::step_down() {
    ActivePiece candidate = require_piece();
    candidate.row += 1;
    return try_place(candidate);
}

int ActiveController::landing_row() const {
    ActivePiece probe = require_piece();
    // A contiguous scan, so a piece over a lid lands on the lid, never in the cave below.
    while (true) {
        // The floor ends the scan at the latest: on an empty 26-row board, a piece whose lowest
        // cell sits one below its origin first collides at row 25, giving 24.
        ++probe.row;
        if (board_.collides(probe.cells())) {
            return probe.row - 1;
        }
    }
}

std::vector<CellPos> ActiveController::cells() const {
    if (!piece_) {
        return {};
    }
    const PieceCells cells = piece_->cells();
    return {cells.begin(), cells.end()};
}

PieceCells ActiveController::ghost_cells() const {
    ActivePiece ghost = require_piece();
    ghost.row = landing_row();
    return ghost.cells();
}

PieceCells ActiveController::lock() {
    const ActivePiece& current = require_piece();
    // Copied out first, since reset() leaves current dangling.
    const PieceCells cells = current.cells();
    board_.place(cells, current.kind);
    piece_.reset();
    return cells;
}

}  // namespace ntk::active
