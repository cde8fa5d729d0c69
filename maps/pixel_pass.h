#pragma once

#include "channel_table.h"

#include <cstdint>
#include <functional>
#include <span>

namespace maps {

// What a pass needs of a picture box. Sizes are in the box's scale units,
// which the handlers have set to pixels before a pass starts.
class PassBox {
public:
    virtual ~PassBox() = default;
    virtual float innerWidth() const = 0;
    virtual float innerHeight() const = 0;
    // The pixels the box shows in one row of its inner area (RGB32 words);
    // empty for a row outside it.
    virtual std::span<const std::uint32_t> shownRow(int row) = 0;
    // One row of the box's persistent image, to draw into; empty outside.
    virtual std::span<std::uint32_t> drawingRow(int row) = 0;
    // Pixels of `row` were set; the next event pump shows them.
    virtual void rowDrawn(int row) = 0;
};

// A box is looked up afresh for every row: a handler nested in the event pump
// may have replaced it.
using BoxLookup = std::function<PassBox&()>;

// Supplies the channel table for the next row. Called after every pump, so a
// map whose parameter a nested handler may change can rebuild its table.
class RowMapper {
public:
    virtual ~RowMapper() = default;
    virtual const ChannelTable& tableForRow() = 0;
};

// A mapper whose table is fixed for the whole pass.
class FixedMapper final : public RowMapper {
public:
    template <typename Map>
    FixedMapper(Map&& outcomeOf, std::string description, std::string advice = {})
    {
        table_.fill(std::forward<Map>(outcomeOf), std::move(description), std::move(advice));
    }
    const ChannelTable& tableForRow() override { return table_; }

private:
    ChannelTable table_;
};

// What a pass does after every row: pump events, so the row shows and
// presses are handled. A pump that paces the run spreads the rows over time,
// so it is told before the first row how many the pass walks.
class RowPump {
public:
    virtual ~RowPump() = default;
    virtual void passStarts(int rows) = 0;
    virtual void rowDone() = 0;
};

// Walks rows 0..H and, in each, columns 0..W of the source (both bounds
// inclusive, so one column and one row beyond the inner area), maps every
// pixel into the same place of the target and pumps events after each row.
// H is read once per pass, W once per row. Raises the pass's RuntimeErrors
// after the pixels before the failing one have been drawn.
void runPass(const BoxLookup& source, const BoxLookup& target, RowMapper& mapper, RowPump& pump);

} // namespace maps
