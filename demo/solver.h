// solver.h: the demonstration's solver and its move script, one line per move: the source
// peg's number, the destination peg's number, CR LF. Pegs: 1 left, 2 centre, 3 right.
#pragma once

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

struct PegMove
{
    int from;
    int to;
    bool operator==(const PegMove &) const = default;
};

// Emits the moves that carry count discs (1 or more) from source to target over spare,
// the largest disc's move in the middle.
void solve(int count, int source, int target, int spare, const std::function<void(PegMove)> &onMove);
std::vector<PegMove> solverMoves(int count, int source, int target, int spare);

QByteArray scriptLine(PegMove move);
// The move of a script line, or none for a line that is not one of the six codes.
std::optional<PegMove> parseScriptLine(QByteArrayView line);
