#include "random.h"

#include <chrono>
#include <utility>

namespace platform {

namespace {

constexpr std::uint64_t kGoldenGamma = 0x9e3779b97f4a7c15ULL;

// splitmix64's finaliser: spreads nearby clock readings (successive
// nanosecond counts) into unrelated states.
std::uint64_t mix64(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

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
    state_ = mix64(clock_() + kGoldenGamma);
}

float ClockSeededRandom::next()
{
    state_ += kGoldenGamma;
    const std::uint64_t bits = mix64(state_) >> 40;
    // 24 bits fit a float's significand, so the value is exact and below 1.
    return static_cast<float>(bits) * 0x1p-24f;
}

} // namespace platform
