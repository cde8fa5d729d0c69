#pragma once

#include <cstdint>
#include <functional>

namespace numeric {

// splitmix64: a 64-bit state stepped by the golden gamma, each step mixed
// into an output. Small, fast, and the same on every machine, so a seed
// replays; nearby seeds (successive clock readings) give unrelated outputs.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed)
        : state_(seed)
    {
    }

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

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
    SplitMix64 bits_{0x853c49e6748fea9bULL};
};

} // namespace numeric
