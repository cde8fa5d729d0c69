#pragma once

#include "channel_maps.h"
#include "colour.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// A channel map depends only on the channel value (0..255) and on values that
// stay fixed between two event pumps, so a pass maps each row through a table
// of all 256 outcomes instead of evaluating the map three times per pixel.
namespace maps {

class ChannelTable {
public:
    // The description names the map and its parameter ("the incursive map
    // with a = -1"); the advice, if any, tells the user what would work.
    template <typename Map>
    void fill(Map&& outcomeOf, std::string mapDescription, std::string advice = {})
    {
        hasFailures_ = false;
        for (int c = 0; c < 256; ++c) {
            const ChannelOutcome o = outcomeOf(static_cast<std::int16_t>(c));
            outcomes_[c] = o;
            hasFailures_ = hasFailures_ || o.failed();
            const std::uint32_t byte = clampChannel(o.value);
            red_[c] = byte << 16;
            green_[c] = byte << 8;
            blue_[c] = byte;
        }
        description_ = std::move(mapDescription);
        advice_ = std::move(advice);
    }

    const ChannelOutcome& outcome(int channel) const { return outcomes_[channel]; }
    bool hasFailures() const { return hasFailures_; }
    // "the incursive map with a = 3.7", for error reports.
    const std::string& description() const { return description_; }
    const std::string& advice() const { return advice_; }

    // The packed RGB32 word of one source RGB32 word; valid when no channel of
    // it fails.
    std::uint32_t map(std::uint32_t pixel) const
    {
        return 0xff000000u | red_[(pixel >> 16) & 255] | green_[(pixel >> 8) & 255] | blue_[pixel & 255];
    }

private:
    std::array<ChannelOutcome, 256> outcomes_{};
    std::array<std::uint32_t, 256> red_{};
    std::array<std::uint32_t, 256> green_{};
    std::array<std::uint32_t, 256> blue_{};
    bool hasFailures_ = false;
    std::string description_;
    std::string advice_;
};

// Maps `positions` pixels of one row: source words beyond `source` read as
// black, results beyond `target` are dropped. Pixels before a failing one are
// written; the failure is thrown as a RuntimeError after the caller has had the
// chance to show them (see mapRow's return). Its message says in plain words
// what the map did, where, and the table's advice.
struct RowFailure {
    int column = -1; // -1: no failure
    std::string message;
    numeric::ErrorKind kind = numeric::ErrorKind::Overflow;
};

RowFailure mapRow(const ChannelTable& table, std::span<const std::uint32_t> source,
                  std::span<std::uint32_t> target, int positions);

} // namespace maps
