// solver.cpp: the recursive solver and the script line format of solver.h.
#include "demo/solver.h"

void solve(int count, int source, int target, int spare, const std::function<void(PegMove)> &onMove)
{
    // A count of 0 also emits one move, so a caller with no discs must not call this.
    if (count <= 1) {
        onMove({source, target});
        return;
    }
    solve(count - 1, source, spare, target, onMove);
    onMove({source, target});
    solve(count - 1, spare, target, source, onMove);
}

std::vector<PegMove> solverMoves(int count, int source, int target, int spare)
{
    std::vector<PegMove> moves;
    solve(count, source, target, spare, [&moves](PegMove m) { moves.push_back(m); });
    return moves;
}

QByteArray scriptLine(PegMove move)
{
    QByteArray line = QByteArray::number(move.from) + QByteArray::number(move.to);
    line.append("\r\n");
    return line;
}

std::optional<PegMove> parseScriptLine(QByteArrayView line)
{
    // The line must come without its CR LF: the four bytes scriptLine writes would be refused.
    if (line.size() != 2)
        return std::nullopt;
    const int from = line[0] - '0';
    const int to = line[1] - '0';
    if (from < 1 || from > 3 || to < 1 || to > 3 || from == to)
        return std::nullopt;
    return PegMove{from, to};
}
