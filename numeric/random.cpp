#include "random.h"

#include <chrono>
#include <utility>

namespace numeric {

namespace {

std::uint64_t systemClockNanoseconds()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

} // namespace

ClockSeededRandom::ClockSeededRandom(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(systemClockNanoseconds))
{
}

void ClockSeededRandom::reseedFromClock()
{
    // Mixed once, so that the state does not follow the clock's reading.
    bits_ = SplitMix64(SplitMix64(clock_()).next());
}

float ClockSeededRandom::next()
{
    const std::uint64_t bits = bits_.next() >> 40;
    // 24 bits fit a float's significand, so the value is exact and below 1.
    return static_cast<float>(bits) * 0x1p-24f;
}

} // namespace numeric
