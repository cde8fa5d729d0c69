#pragma once

#include "pixel_pass.h"
#include "platform/numeric.h"

namespace maps {

// The logistic run's tables. Its parameter is read afresh for every row: a
// "Go" pressed in an event pump may store a new one, which the run then
// shares. The table is rebuilt only when the value or its type changed.
class LogisticRows final : public RowMapper {
public:
    explicit LogisticRows(const platform::Variant& param)
        : param_(param)
    {
    }

    const ChannelTable& tableForRow() override
    {
        if (!built_ || builtFor_ != param_) {
            builtFor_ = param_;
            built_ = true;
            const platform::Variant p = param_;
            table_.fill([&p](std::int16_t c) { return logisticChannel(p, c); },
                        "the logistic map with a = " + platform::formatNumber(p.toDouble()));
        }
        return table_;
    }

private:
    const platform::Variant& param_;
    platform::Variant builtFor_;
    bool built_ = false;
    ChannelTable table_;
};

} // namespace maps
