#pragma once

// The search both reference fits run: every sweep tries each move from the current set and
// keeps the one that lowers the error most, until no move helps.

#include <algorithm>

#include "analysis/ExitCheck.h"

namespace orv
{
// Moves v by delta inside [lo, hi]; false when v already sits at the bound it would cross.
inline bool stepWithin(double& v, double delta, double lo, double hi)
{
    if ((delta > 0.0 && v >= hi) || (delta < 0.0 && v <= lo))
        return false;
    v = std::clamp(v + delta, lo, hi);
    return true;
}

// tryMove(candidate, m) changes candidate by move m (1 ... moveCount) and returns false when
// the move does not apply; error(set) measures a set. False: stopped by the exit check.
template <typename Set, typename Move, typename Error>
bool descendGreedily(Set& current, int moveCount, Move&& tryMove, Error&& error, const ExitCheck& exit)
{
    const int kMaxSweeps = 10000;
    double best = error(current);
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep)
    {
        if (exitRequested(exit))
            return false;
        int bestMove = 0;
        Set bestSet = current;
        for (int m = 1; m <= moveCount; ++m)
        {
            Set c = current;
            if (! tryMove(c, m))
                continue;
            const double e = error(c);
            if (e < best)
            {
                best = e;
                bestMove = m;
                bestSet = c;
            }
        }
        if (bestMove == 0)
            break;
        current = bestSet;
    }
    return true;
}
} // namespace orv
