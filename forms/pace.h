#pragma once

#include <QObject>

#include <chrono>

namespace forms {

// How fast the runs go. At a pace, every pass spreads its rows over the pass
// time, and between two rows the event pump waits for events until the next
// row is due: a person sees the picture drawn row by row, no box changes
// faster than the eye can follow, and nothing spins. With a pass time of zero
// the rows follow one another as fast as they are drawn.
class Pace {
public:
    using Clock = std::chrono::steady_clock;
    // How long a screen shows one picture: what is drawn within a frame is
    // seen together.
    static constexpr std::chrono::nanoseconds kFrame{16'666'667};

    virtual ~Pace() = default;
    virtual Clock::duration passTime() const = 0;
    virtual Clock::time_point now() const = 0;
    // Sleeps until an event arrives or the clock reaches `deadline`, then
    // handles the events that are pending. Called only before `deadline`.
    virtual void waitForEvents(Clock::time_point deadline) = 0;
};

// Rows as fast as they are drawn, with no clock at all: for the tests and the
// benchmarks of the passes themselves.
class Unpaced final : public Pace {
public:
    Clock::duration passTime() const override { return Clock::duration::zero(); }
    Clock::time_point now() const override { return {}; }
    void waitForEvents(Clock::time_point) override;
};

// The program's pace: a third of a second per pass, by the steady clock.
class PaceForTheEye final : public QObject, public Pace {
public:
    static constexpr std::chrono::milliseconds kPassTime{333};

    Clock::duration passTime() const override { return kPassTime; }
    Clock::time_point now() const override { return Clock::now(); }
    void waitForEvents(Clock::time_point deadline) override;

protected:
    void timerEvent(QTimerEvent* event) override;
};

} // namespace forms
