#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// The pseudo-random numbers of the hyperincursion run. Injected, so tests can
// choose the solution an iteration takes.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void reseedFromClock() = 0;
    // A number in [0, 1).
    virtual float next() = 0;
};

// The program's generator: a 64-bit state seeded from a clock reading,
// 24 bits of output per number so every value is exact in single precision.
class ClockSeededRandom final : public RandomSource {
public:
    using Clock = std::function<std::uint64_t()>;
    // Defaults to the system clock in nanoseconds.
    explicit ClockSeededRandom(Clock clock = {});
    void reseedFromClock() override;
    float next() override;

private:
    Clock clock_;
    std::uint64_t state_ = 0x853c49e6748fea9bULL;
};

} // namespace platform
