#include "runtime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace forms {

namespace {

constexpr int kInternalErrorExit = 70;
const QEvent::Type kRunPresses = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

Runtime::Runtime(Pace& pace)
    : pace_(pace)
{
}
Runtime::~Runtime() = default;

void Runtime::press(Handler handler, PressKind kind)
{
    if (ending_)
        return;
    if (report_) {
        // Only a press that ends the program gets past an open report; it
        // runs as soon as the report has closed, before any press queued
        // earlier.
        if (kind != PressKind::Final)
            return;
        queue_.push_front({std::move(handler), kind});
        report_->reject();
        return;
    }
    queue_.push_back({std::move(handler), kind});
    if (depth_ == 0 && !runPosted_) {
        runPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kRunPresses));
    }
}

void Runtime::discardPendingPresses()
{
    queue_.clear();
}

void Runtime::pumpEvents()
{
    pump(false);
}

void Runtime::waitForEventsAndPump()
{
    pump(true);
}

void Runtime::pump(bool wait)
{
    if (observer_)
        observer_();
    // Presses already queued (by the observer, or by a handler that clicked
    // a button itself) are work too: never sleep on them.
    const bool sleep = wait && queue_.empty() && !endRequested_;
    QCoreApplication::processEvents(sleep ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    handleArrivals();
}

Pace::Clock::duration Runtime::pumpEventsUntil(Pace::Clock::time_point deadline)
{
    if (observer_)
        observer_();
    Pace::Clock::duration nested{};
    do {
        // Presses already queued are work to do now, not after the wait.
        if (queue_.empty() && !endRequested_ && pace_.now() < deadline)
            pace_.waitForEvents(deadline);
        else
            QCoreApplication::processEvents();
        const Pace::Clock::duration took = handleArrivals();
        nested += took;
        deadline += took;
    } while (pace_.now() < deadline);
    return nested;
}

// What a wait for events brought: the end of the program, or presses to run.
// Returns the time the presses took.
Pace::Clock::duration Runtime::handleArrivals()
{
    // A handler started with nothing running runs inside the delivery of a
    // posted event, and Qt's glib event loop does not deliver posted events
    // (among them the repaints of the rows just drawn) from a nested
    // processEvents there. Delivering them here keeps every pump a full one.
    QCoreApplication::sendPostedEvents();
    if (endRequested_)
        throw UnwindForEnd{};
    if (queue_.empty())
        return Pace::Clock::duration::zero();
    const Pace::Clock::time_point start = pace_.now();
    while (!queue_.empty()) {
        Pending next = std::move(queue_.front());
        queue_.pop_front();
        switch (next.kind) {
        case PressKind::Restart:
            throw UnwindForRestart{std::move(next)};
        case PressKind::Final:
        case PressKind::Nested:
            if (next.kind == PressKind::Nested && depth_ >= kMaxNesting) {
                reportError(numeric::RuntimeError(numeric::ErrorKind::OutOfStackSpace,
                                         std::to_string(depth_)
                                             + " runs are going on, each started inside the one before, so "
                                               "this press was not carried out. Press Restart to stop them all."));
                break;
            }
            runNested(next);
            break;
        }
    }
    return pace_.now() - start;
}

void Runtime::runNested(const Pending& pending)
{
    ++depth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    // The report runs an event loop of its own: show it outside the catch.
    std::optional<numeric::RuntimeError> error;
    try {
        pending.handler();
    } catch (const numeric::RuntimeError& raised) {
        error = raised;
    }
    if (error)
        reportError(*error);
}

void Runtime::reportError(const numeric::RuntimeError& error)
{
    if (onError_)
        onError_(error);
    // The close box while the report was open: nothing beneath may take a
    // step. (A Quit pressed then is first in the queue, which is run next.)
    if (endRequested_)
        throw UnwindForEnd{};
}

void Runtime::showReport(QDialog& report)
{
    if (endRequested_)
        return;
    // Qt's own modality would block the main window's close box too.
    report.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    connect(&report, &QDialog::finished, &loop, &QEventLoop::quit);
    report_ = &report;
    report.show();
    report.raise();
    report.activateWindow();
    loop.exec();
    report_ = nullptr;
}

[[noreturn]] void Runtime::endProgram()
{
    endRequested_ = true;
    throw UnwindForEnd{};
}

void Runtime::requestEnd()
{
    endRequested_ = true;
    if (report_)
        report_->reject();
    if (depth_ == 0)
        finish(0);
}

bool Runtime::event(QEvent* event)
{
    if (event->type() != kRunPresses)
        return QObject::event(event);
    runPosted_ = false;
    runQueuedPresses();
    return true;
}

void Runtime::runQueuedPresses()
{
    while (!queue_.empty() && depth_ == 0 && !ending_) {
        Pending next = std::move(queue_.front());
        queue_.pop_front();
        runFromBottom(std::move(next));
    }
}

void Runtime::runFromBottom(Pending pending) noexcept
{
    for (;;) {
        try {
            runNested(pending);
            if (endRequested_)
                finish(0);
            return;
        } catch (UnwindForRestart& unwind) {
            pending = std::move(unwind.restart);
        } catch (const UnwindForEnd&) {
            finish(0);
            return;
        } catch (const std::exception& error) {
            // A fault of the program's own, not a run-time error: nothing
            // sensible can go on, but it must not cross Qt's frames either.
            std::fprintf(stderr, "corvane: internal error: %s\n", error.what());
            finish(kInternalErrorExit);
            return;
        } catch (...) {
            std::fprintf(stderr, "corvane: internal error\n");
            finish(kInternalErrorExit);
            return;
        }
    }
}

void Runtime::finish(int exitCode) noexcept
{
    if (ending_)
        return;
    ending_ = true;
    queue_.clear();
    if (terminate_) {
        terminate_(exitCode);
        return;
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    QCoreApplication::exit(exitCode);
}

void PassPump::passStarts(int rows)
{
    rows_ = rows;
    done_ = 0;
    nested_ = {};
    start_ = runtime_.pace().now();
}

void PassPump::rowDone()
{
    ++done_;
    const Pace::Clock::duration passTime = runtime_.pace().passTime();
    if (passTime <= Pace::Clock::duration::zero() || done_ > rows_) {
        runtime_.pumpEvents();
        return;
    }
    // Row k of n is due (k + 1) / n of the pass time after the pass began,
    // rounded up to a whole frame: the screen shows the rows of a frame
    // together, and waking for each of them would cost more than it shows.
    const Pace::Clock::duration exact = passTime * done_ / rows_;
    const auto frames = (exact + Pace::kFrame - Pace::Clock::duration(1)) / Pace::kFrame;
    const Pace::Clock::time_point due = start_ + nested_ + std::min(passTime, frames * Pace::kFrame);
    nested_ += runtime_.pumpEventsUntil(due);
}

} // namespace forms
