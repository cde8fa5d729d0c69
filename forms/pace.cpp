#include "pace.h"

#include <QCoreApplication>
#include <QTimerEvent>

namespace forms {

void Unpaced::waitForEvents(Clock::time_point)
{
    // Never due: with no pass time every row is due at once.
    QCoreApplication::processEvents();
}

void PaceForTheEye::waitForEvents(Clock::time_point deadline)
{
    // Qt's timers count whole milliseconds. Rounding up wakes the wait at the
    // deadline or just after it, never before: a wake-up before it would only
    // lead to another one.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
    if (left <= std::chrono::milliseconds::zero()) {
        QCoreApplication::processEvents();
        return;
    }
    const int timer = startTimer(left, Qt::PreciseTimer);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    killTimer(timer);
}

void PaceForTheEye::timerEvent(QTimerEvent*)
{
    // The timer is there only to end the wait, which its arrival has done.
}

} // namespace forms
