/*
 * Resolves one quarter turn. try_rotate() derives the target state, fetches the ordered kick
 * candidates for that transition, and tests the turned piece at each shifted origin until one fits
 * the board. The spans handed out view the constant tables in the header, so nothing is copied and
 * they stay valid after the call.
 */
#include "rules/rotation.hpp"

#include <string>

#include "rules/errors.hpp"

namespace ntk::rotation {

namespace {

std::span<const KickOffset> find_entry(const std::array<KickEntry, KICK_TRANSITIONS>& table,
                                       Rotation from, Rotation to) {
    for (const KickEntry& entry : table) {
        if (entry.from == from && entry.to == to) {
            return entry.candidates;
        }
    }
    throw LookupError("no wall-kick entry for " + std::string(pieces::name(from)) + " to " +
                      std::string(pieces::name(to)) +
                      "; only neighbouring rotation states are linked");
}

}  // namespace

std::string_view name(RotationDirection direction) {
    return direction == RotationDirection::CW ? "CW" : "CCW";
}

Rotation next_rotation(Rotation rotation, RotationDirection direction) {
    const int sum = static_cast<int>(rotation) + static_cast<int>(direction);
    // C++ remainders keep the sign, so ROTATION_COUNT is added before the second modulo: SPAWN
    // turned CCW gives -1, then 3, which is LEFT; LEFT turned CW gives 4, then 0, which is SPAWN.
    const int wrapped =
        ((sum % pieces::ROTATION_COUNT) + pieces::ROTATION_COUNT) % pieces::ROTATION_COUNT;
    return static_cast<Rotation>(wrapped);
}

std::span<const KickOffset> kick_offsets(PieceKind kind, Rotation from, Rotation to) {
    // The neighbour check runs for every kind, so the O's single candidate is never
    // handed out for a transition that does not exist.
    const std::span<const KickOffset> jlstz = find_entry(KICKS_JLSTZ, from, to);
    switch (kind) {
        case PieceKind::O:
            return KICKS_O;
        case PieceKind::I:
            return find_entry(KICKS_I, from, to);
        default:
            return jlstz;
    }
}

std::optional<RotationResult> try_rotate(const Board& board, PieceKind kind, Rotation rotation,
                                         int row, int col, RotationDirection direction) {
    const Rotation target = next_rotation(rotation, direction);
    // The first fit wins, so table order decides the result. A T at row 5, column 4 turning SPAWN
    // to RIGHT tries (5, 4), then (5, 3), then (4, 3).
    for (const KickOffset& kick : kick_offsets(kind, rotation, target)) {
        const int candidate_row = row + kick.d_row;
        const int candidate_col = col + kick.d_col;
        if (!board.collides(pieces::cells_at(kind, target, candidate_row, candidate_col))) {
            return RotationResult{target, candidate_row, candidate_col};
        }
    }
    return std::nullopt;
}

}  // namespace ntk::rotation
