#pragma once
// The one falling piece: spawn, sideways moves, turns, single steps down, the landing
// query and the lock. Every legality question goes to the board at the moment it is
// asked; refusals are return values, and only calls that need a missing piece raise.
#include <functional>
#include <optional>
#include <vector>

#include "rules/board.hpp"
#include "rules/pieces.hpp"
#include "rules/rotation.hpp"

namespace ntk::active {

using pieces::PieceCells;
using pieces::Rotation;
using rotation::RotationDirection;

// One placement of one piece; never edited, every accepted change makes a new value.
struct ActivePiece {
    PieceKind kind;
    Rotation rotation;
    int row;
    int col;

    // The origin plus each offset of the occupancy table, in the table's order.
    PieceCells cells() const;

    friend bool operator==(const ActivePiece&, const ActivePiece&) = default;
};

// Called once per spawn to obtain the kind that enters.
using PieceSource = std::function<PieceKind()>;

class ActiveController {
  public:
    ActiveController(Board& board, PieceSource next_piece);

    const std::optional<ActivePiece>& piece() const { return piece_; }

    // False means top-out: no piece afterwards, board untouched, the kind is consumed.
    bool spawn();
    bool move(int d_col);
    bool rotate(RotationDirection direction);
    // False means grounded; the piece stays where it is.
    bool step_down();
    // The origin row the piece would rest on falling straight down.
    int landing_row() const;
    // The piece's four cells, or none between a lock and the next spawn.
    std::vector<CellPos> cells() const;
    PieceCells ghost_cells() const;
    // Writes the kind into the piece's cells, ends the piece, returns those cells.
    PieceCells lock();

  private:
    const ActivePiece& require_piece() const;
    bool try_place(const ActivePiece& candidate);

    Board& board_;
    PieceSource next_piece_;
    std::optional<ActivePiece> piece_;
};

}  // namespace ntk::active
