// moverule.cpp: the move rule of moverule.h.
#include "board/moverule.h"

#include <algorithm>

bool mayPlace(int movingWidth, const PegWidths &peg, int discCount)
{
    if (peg[0] == 0)
        return true;
    const int limit = std::clamp(discCount, 0, int(peg.size()));
    const int n = int(std::count_if(peg.begin(), peg.begin() + limit, [](int w) { return w > 0; }));
    // On a sound board the slots above the top disc are empty: this compares with the top disc.
    for (int i = n - 1; i >= 0 && i < limit; ++i) {
        if (peg[i] > 0 && peg[i] > movingWidth)
            return true;
    }
    return false;
}
