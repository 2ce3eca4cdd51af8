/*
 * Tests turning a piece: the order of the rotation states, the choice of kick table, and
 * try_rotate itself, which tries each offset in turn and returns the first landing that fits, or
 * nothing. Cases come either as plain coordinates or as small drawings, which as_turn_case
 * converts so that one loop in KicksAndRefusals can run both. A further test isolates each single
 * kick by filling the whole board except the cells where it should land. The last one covers the
 * O, whose turn changes only its state.
 */
#include "rules/rotation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/errors.hpp"

namespace ntk::rotation {
namespace {

using pieces::cells_at;

// One call of try_rotate with its outcome. The row and column are the origin of the piece's box,
// not of a filled cell, so they may lie off the board while the piece itself is on it.
struct TurnCase {
    const char* label;
    std::vector<CellPos> occupied;
    PieceKind kind;
    Rotation rotation;
    int row;
    int col;
    RotationDirection direction;
    // An empty value means the turn must be refused; expected_cells is then left empty and is not
    // compared.
    std::optional<RotationResult> expected;
    std::vector<CellPos> expected_cells;
};

// Every occupied cell gets the same kind, because these tests only care whether a cell is filled.
// An empty list gives an empty board.
Board board_with(const std::vector<CellPos>& occupied) {
    Board board;
    board.place(occupied, PieceKind::Z);
    return board;
}

std::vector<CellPos> pocket_board_cells() {
    // Rows 2 to 25 full except a T-shaped pocket at (18,4) (19,3) (19,4) (19,5).
    std::vector<CellPos> cells;
    for (int row = 2; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            // These four cells are exactly a T in its spawn state with its origin at (18, 3), so
            // the piece fits where it stands and has no free cell around it.
            const bool pocket = (row == 18 && col == 4) || (row == 19 && col >= 3 && col <= 5);
            if (!pocket) {
                cells.push_back({row, col});
            }
        }
    }
    return cells;
}

// A turn drawn on the bottom rows of the board, the last line being row 25: '#' is the
// stack, 'o' the piece before the turn, 'x' where it lands and '*' a cell of both.
struct DrawnTurn {
    // Used in failure messages and carried over into the TurnCase.
    const char* label;
    PieceKind kind;
    Rotation rotation;
    int row;
    int col;
    RotationDirection direction;
    RotationResult expected;
    // Only the bottom rows need drawing; whatever lies above the first line is empty. Each string
    // spans the full board width, one character per column.
    std::vector<std::string_view> art;
};

// Collects the board cells whose character is in the given set, scanning line by line and left to
// right. That yields row-major order, the same order cells_at uses, so callers can compare the two
// lists directly.
std::vector<CellPos> cells_marked(const std::vector<std::string_view>& art,
                                  std::string_view marks) {
    std::vector<CellPos> cells;
    // The last line has to be the bottom row: with 26 rows, a three-line drawing starts at row 23
    // and a five-line one at row 21.
    const int top = board::BOARD_ROWS - static_cast<int>(art.size());
    for (std::size_t line = 0; line < art.size(); ++line) {
        for (std::size_t col = 0; col < art[line].size(); ++col) {
            if (marks.find(art[line][col]) != std::string_view::npos) {
                cells.push_back({top + static_cast<int>(line), static_cast<int>(col)});
            }
        }
    }
    return cells;
}

// Splits one drawing into its three parts: the stack from '#', the start from 'o' and '*', the
// landing from 'x' and '*'. For the first T case the start marks read (24,4) (25,3) (25,4) (25,5),
// which is the spawn T at origin (24, 3), and the landing marks read (23,3) (24,3) (24,4) (25,3).
TurnCase as_turn_case(const DrawnTurn& drawn) {
    const auto start = cells_at(drawn.kind, drawn.rotation, drawn.row, drawn.col);
    // Guards against a drawing that disagrees with its stated origin, which would otherwise test
    // another position. It has to be EXPECT, because ASSERT returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(std::vector<CellPos>(start.begin(), start.end()), cells_marked(drawn.art, "o*"))
        << drawn.label << ": the drawing does not show the piece at its origin";
    return {drawn.label,
            cells_marked(drawn.art, "#"),
            drawn.kind,
            drawn.rotation,
            drawn.row,
            drawn.col,
            drawn.direction,
            drawn.expected,
            cells_marked(drawn.art, "x*")};
}

// Turns that only a kick with a row offset can place, so the landing proves which way
// the offset points: against the floor or a well's bottom the piece rises, under an
// overhang it sinks. Both families, both directions, one and two rows.
std::vector<DrawnTurn> vertical_kicks() {
    // clang-format off
    return {
        {"T on the floor, CW: up a row",
         PieceKind::T, Rotation::SPAWN, 24, 3, RotationDirection::CW, {Rotation::RIGHT, 23, 2},
         {"...x........",
          "...x*.......",
          "...*oo......"}},
        {"T on the floor, CCW: up a row",
         PieceKind::T, Rotation::SPAWN, 24, 3, RotationDirection::CCW, {Rotation::LEFT, 23, 4},
         {".....x......",
          "....*x......",
          "...oo*......"}},
        {"J in a well, CW: up two rows",
         PieceKind::J, Rotation::RIGHT, 23, 3, RotationDirection::CW, {Rotation::TWO, 21, 3},
         {"###xxx####..",
          "####o*####..",
          "####o#####..",
          "####o#####.."}},
        {"L in a well, CCW: up two rows",
         PieceKind::L, Rotation::LEFT, 23, 3, RotationDirection::CCW, {Rotation::TWO, 21, 3},
         {"###xxx####..",
          "###*o#####..",
          "####o#####..",
          "####o#####.."}},
        {"T under an overhang, CW: down two rows",
         PieceKind::T, Rotation::SPAWN, 21, 3, RotationDirection::CW, {Rotation::RIGHT, 23, 2},
         {"####o#####..",
          "###ooo####..",
          "###x######..",
          "###xx#####..",
          "###x######.."}},
        {"T under an overhang, CCW: down two rows",
         PieceKind::T, Rotation::SPAWN, 21, 3, RotationDirection::CCW, {Rotation::LEFT, 23, 4},
         {"####o#####..",
          "###ooo####..",
          "#####x####..",
          "####xx####..",
          "#####x####.."}},
        {"Z under an overhang, CW: down a row",
         PieceKind::Z, Rotation::RIGHT, 22, 3, RotationDirection::CW, {Rotation::TWO, 23, 4},
         {"#####o####..",
          "####oo####..",
          "####*x####..",
          "#####xx###.."}},
        {"L under an overhang, CCW: down a row",
         PieceKind::L, Rotation::LEFT, 22, 3, RotationDirection::CCW, {Rotation::TWO, 23, 2},
         {"###oo#####..",
          "####o#####..",
          "##xx*#####..",
          "##x#######.."}},
        {"I on the floor, CW: up two rows",
         PieceKind::I, Rotation::SPAWN, 24, 3, RotationDirection::CW, {Rotation::RIGHT, 22, 4},
         {"......x.....",
          "......x.....",
          "......x.....",
          "...ooo*....."}},
        {"I on the floor, CCW: up two rows",
         PieceKind::I, Rotation::SPAWN, 24, 3, RotationDirection::CCW, {Rotation::LEFT, 22, 2},
         {"...x........",
          "...x........",
          "...x........",
          "...*ooo....."}},
        {"I in a well, CW: up a row",
         PieceKind::I, Rotation::TWO, 23, 3, RotationDirection::CW, {Rotation::LEFT, 22, 5},
         {"######x###..",
          "######x###..",
          "######x###..",
          "###ooo*###.."}},
        {"I under an overhang, CW: down a row",
         PieceKind::I, Rotation::RIGHT, 22, 3, RotationDirection::CW, {Rotation::TWO, 23, 5},
         {"#####o####..",
          "#####o####..",
          "#####o####..",
          "#####*xxx#.."}},
        {"I under an overhang, CCW: down two rows",
         PieceKind::I, Rotation::RIGHT, 22, 3, RotationDirection::CCW, {Rotation::SPAWN, 24, 2},
         {"#####o####..",
          "#####o####..",
          "#####o####..",
          "##xxx*####.."}},
        {"I under an overhang, CW: down two rows",
         PieceKind::I, Rotation::LEFT, 22, 3, RotationDirection::CW, {Rotation::SPAWN, 24, 4},
         {"####o#####..",
          "####o#####..",
          "####o#####..",
          "####*xxx##.."}},
        {"I under an overhang, CCW: down a row",
         PieceKind::I, Rotation::LEFT, 22, 3, RotationDirection::CCW, {Rotation::TWO, 23, 1},
         {"####o#####..",
          "####o#####..",
          "####o#####..",
          "#xxx*#####.."}},
    };
    // clang-format on
}

TEST(Rotation, NextRotationWrapsBothWays) {
    const std::vector<Rotation> order = {Rotation::SPAWN, Rotation::RIGHT, Rotation::TWO,
                                         Rotation::LEFT};
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The modulo closes the circle: from LEFT, index 3, a clockwise turn leads to (3 + 1) % 4
        // = 0, which is SPAWN. The next check walks the same pair backwards.
        EXPECT_EQ(next_rotation(order[i], RotationDirection::CW), order[(i + 1) % 4]);
        EXPECT_EQ(next_rotation(order[(i + 1) % 4], RotationDirection::CCW), order[i]);
    }
}

TEST(Rotation, KickOffsetsPickTheKindsTableAndRefuseNonNeighbours) {
    // Walking the table's own entries covers each transition it lists, and the five kinds that
    // share it must all get the same candidates in the same order.
    for (const KickEntry& entry : KICKS_JLSTZ) {
        for (PieceKind kind :
             {PieceKind::T, PieceKind::S, PieceKind::Z, PieceKind::J, PieceKind::L}) {
            const auto offsets = kick_offsets(kind, entry.from, entry.to);
            EXPECT_TRUE(std::equal(offsets.begin(), offsets.end(), entry.candidates.begin(),
                                   entry.candidates.end()));
        }
        // The O borrows the transitions of this table only as a list of valid turns; for each of
        // them it must get a single offset that moves nothing.
        const auto o_offsets = kick_offsets(PieceKind::O, entry.from, entry.to);
        ASSERT_EQ(o_offsets.size(), 1u);
        EXPECT_EQ(o_offsets[0], (KickOffset{0, 0}));
    }
    for (const KickEntry& entry : KICKS_I) {
        const auto offsets = kick_offsets(PieceKind::I, entry.from, entry.to);
        // The first candidate leaves the piece in place, so a kick is used only when the plain
        // turn does not fit.
        EXPECT_EQ(offsets[0], (KickOffset{0, 0}));
        EXPECT_TRUE(std::equal(offsets.begin(), offsets.end(), entry.candidates.begin(),
                               entry.candidates.end()));
    }
    // Half turns and a turn to the same state are not quarter turns, so they must throw for each
    // kind, the O included, although its shape would not change.
    for (PieceKind kind : board::ALL_KINDS) {
        EXPECT_THROW(kick_offsets(kind, Rotation::SPAWN, Rotation::TWO), LookupError);
        EXPECT_THROW(kick_offsets(kind, Rotation::LEFT, Rotation::RIGHT), LookupError);
        EXPECT_THROW(kick_offsets(kind, Rotation::TWO, Rotation::TWO), LookupError);
    }
}

TEST(Rotation, KicksAndRefusals) {
    // clang-format off
    std::vector<TurnCase> cases = {
        {"left wall", {}, PieceKind::I, Rotation::RIGHT, 16, -2, RotationDirection::CCW,
         RotationResult{Rotation::SPAWN, 16, 0}, {{17, 0}, {17, 1}, {17, 2}, {17, 3}}},
        {"right wall", {}, PieceKind::L, Rotation::LEFT, 17, 10, RotationDirection::CW,
         RotationResult{Rotation::SPAWN, 17, 9}, {{17, 11}, {18, 9}, {18, 10}, {18, 11}}},
        {"stack", {{17, 5}, {18, 5}, {19, 5}}, PieceKind::T, Rotation::LEFT, 17, 3,
         RotationDirection::CW, RotationResult{Rotation::SPAWN, 17, 2},
         {{17, 3}, {18, 2}, {18, 3}, {18, 4}}},
        {"unobstructed turn stays put", {}, PieceKind::T, Rotation::SPAWN, 10, 4,
         RotationDirection::CW, RotationResult{Rotation::RIGHT, 10, 4},
         {{10, 5}, {11, 5}, {11, 6}, {12, 5}}},
        {"pocket CW", pocket_board_cells(), PieceKind::T, Rotation::SPAWN, 18, 3,
         RotationDirection::CW, std::nullopt, {}},
        {"pocket CCW", pocket_board_cells(), PieceKind::T, Rotation::SPAWN, 18, 3,
         RotationDirection::CCW, std::nullopt, {}},
    };
    // clang-format on
    for (const DrawnTurn& drawn : vertical_kicks()) {
        cases.push_back(as_turn_case(drawn));
    }
    for (const TurnCase& c : cases) {
        const Board board = board_with(c.occupied);
        // A copy to compare with afterwards, since try_rotate may only compute a landing and must
        // not write to the board.
        const Board before = board;
        const auto result = try_rotate(board, c.kind, c.rotation, c.row, c.col, c.direction);
        // Comparing the optionals covers refusals too: a turn that should fail but succeeds is
        // reported here, and so is the reverse.
        EXPECT_EQ(result, c.expected) << c.label;
        // A refused turn has no landing to expand into cells, and a wrong refusal has already been
        // reported above.
        if (result) {
            const auto cells = cells_at(c.kind, result->rotation, result->row, result->col);
            EXPECT_EQ(std::vector<CellPos>(cells.begin(), cells.end()), c.expected_cells)
                << c.label;
        }
        EXPECT_EQ(board, before) << c.label;
    }
}

// Only the given cells are free, so a turn can land nowhere else.
Board full_but(const pieces::PieceCells& free) {
    Board board;
    for (int row = 0; row < board::BOARD_ROWS; ++row) {
        for (int col = 0; col < board::BOARD_COLS; ++col) {
            // Cells in the list stay empty and the rest are filled, including the cells the piece
            // starts from. The tests can do this because try_rotate judges only the landing, not
            // the position the piece is leaving.
            if (std::find(free.begin(), free.end(), CellPos{row, col}) == free.end()) {
                board.set_cell(row, col, PieceKind::Z);
            }
        }
    }
    return board;
}

TEST(Rotation, EveryKickLandsByItsOffsetAndTheOppositeTurnTakesItBack) {
    // An origin well away from the edges, so that a kick of a cell or two in any direction still
    // lands on the board.
    const int row = 12;
    const int col = 5;
    for (PieceKind kind : board::ALL_KINDS) {
        for (Rotation from : pieces::ALL_ROTATIONS) {
            // Each direction is paired with its opposite, so the return turn can be checked from
            // the landing the first turn reached.
            for (auto [direction, back] :
                 {std::pair{RotationDirection::CW, RotationDirection::CCW},
                  std::pair{RotationDirection::CCW, RotationDirection::CW}}) {
                const Rotation to = next_rotation(from, direction);
                // With just four cells free, the turned piece fits in one place only. Earlier
                // candidates are therefore blocked, and try_rotate has to reach this very offset
                // to succeed.
                for (const KickOffset& kick : kick_offsets(kind, from, to)) {
                    // Names the failing combination; the kick is printed with its column part
                    // first and its row part second.
                    SCOPED_TRACE(std::string(name(kind)) + " " + std::string(pieces::name(from)) +
                                 " " + std::string(name(direction)) + " kick (" +
                                 std::to_string(kick.d_col) + "," + std::to_string(kick.d_row) +
                                 ")");
                    // Row numbers grow downwards, so a positive row offset sinks the piece and a
                    // negative one lifts it.
                    const RotationResult landed{to, row + kick.d_row, col + kick.d_col};
                    EXPECT_EQ(try_rotate(full_but(cells_at(kind, to, landed.row, landed.col)), kind,
                                         from, row, col, direction),
                              landed);
                    // The opposite turn has to find the mirrored offset to get back.
                    EXPECT_EQ(try_rotate(full_but(cells_at(kind, from, row, col)), kind, to,
                                         landed.row, landed.col, back),
                              (RotationResult{from, row, col}));
                }
            }
        }
    }
}

TEST(Rotation, TheOTurnsInPlaceWherever) {
    // This board leaves rows 0 and 1 empty above a nearly full stack, just enough height for an O
    // at the top.
    const Board board = board_with(pocket_board_cells());
    for (RotationDirection direction : {RotationDirection::CW, RotationDirection::CCW}) {
        for (Rotation rotation : pieces::ALL_ROTATIONS) {
            // Standing on the floor of an empty board, and hemmed in at the top.
            for (auto [row, col] : std::vector<std::pair<int, int>>{{24, 0}, {0, 10}}) {
                const auto result =
                    try_rotate(Board{}, PieceKind::O, rotation, row, col, direction);
                // Has to stop the test on failure, because the next line dereferences the result.
                ASSERT_TRUE(result.has_value());
                EXPECT_EQ(*result, (RotationResult{next_rotation(rotation, direction), row, col}));
            }
            // At origin (0, 0) the O touches the left wall and the top edge and rests on the
            // filled row 2, and it must still turn.
            EXPECT_TRUE(try_rotate(board, PieceKind::O, rotation, 0, 0, direction).has_value());
        }
    }
}

}  // namespace
}  // namespace ntk::rotation
