#include "pixel_pass.h"

#include "numeric/numeric.h"

#include <algorithm>

namespace maps {

namespace {

// The walk's counters are 16-bit; a bound of 32767 lets the last pixel be
// handled and then overflows on the increment after it.
void mapOneRow(PassBox& source, PassBox& target, const ChannelTable& table, std::int16_t row)
{
    const std::int16_t lastColumn = numeric::nearestInt16(source.innerWidth());
    const int positions = int(lastColumn) + 1;
    const RowFailure failure = mapRow(table, source.shownRow(row), target.drawingRow(row), positions);
    if (positions > 0)
        target.rowDrawn(row);
    if (failure.column >= 0)
        throw numeric::RuntimeError(failure.kind, failure.message);
    if (lastColumn == 32767) {
        std::int16_t column = lastColumn;
        numeric::incrementInt16(column);
    }
}

} // namespace

void runPass(const BoxLookup& source, const BoxLookup& target, RowMapper& mapper, RowPump& pump)
{
    const std::int16_t lastRow = numeric::nearestInt16(source().innerHeight());
    pump.passStarts(std::max(int(lastRow) + 1, 0));
    for (std::int16_t row = 0; row <= lastRow;) {
        const ChannelTable& table = mapper.tableForRow();
        mapOneRow(source(), target(), table, row);
        pump.rowDone();
        numeric::incrementInt16(row);
    }
}

} // namespace maps
