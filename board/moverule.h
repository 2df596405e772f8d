// moverule.h: the move rule on the discs' pixel widths, apart from the slots that show them.
#pragma once

#include <array>

// A peg's picture widths from the bottom slot up, 0 for an empty slot.
using PegWidths = std::array<int, 9>;

// Whether a disc movingWidth pixels wide may go onto the peg: the peg is empty, or a disc from
// its top up to slot discCount is strictly wider. Equal widths never stack.
bool mayPlace(int movingWidth, const PegWidths &peg, int discCount);
