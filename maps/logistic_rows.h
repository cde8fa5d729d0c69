#pragma once

#include "pixel_pass.h"
#include "numeric/numeric.h"

namespace maps {

// The logistic run's tables. Its parameter is read afresh for every row: a
// "Go" pressed in an event pump may store a new one, which the run then
// shares. The table is rebuilt only when the value or its type changed.
class LogisticRows final : public RowMapper {
public:
    explicit LogisticRows(const numeric::Variant& param)
        : param_(param)
    {
    }

    const ChannelTable& tableForRow() override
    {
        if (!built_ || builtFor_ != param_) {
            builtFor_ = param_;
            built_ = true;
            const numeric::Variant p = param_;
            // Only an a below -512 fails: 256 a x (1 - x) then passes -32768 at
            // channel value 128.
            table_.fill([&p](std::int16_t c) { return logisticChannel(p, c); },
                        "the logistic map with a = " + numeric::formatNumber(p.toDouble()),
                        "Try an a of -512 or more; from 0 to 4 it shows transitions, oscillations and chaos.");
        }
        return table_;
    }

private:
    const numeric::Variant& param_;
    numeric::Variant builtFor_;
    bool built_ = false;
    ChannelTable table_;
};

} // namespace maps
