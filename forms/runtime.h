#pragma once

#include "maps/pixel_pass.h"
#include "numeric/errors.h"
#include "pace.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>

class QDialog;

namespace forms {

// Runs the button handlers on the one GUI thread and pumps events for them.
//
// A click never runs its handler inside Qt's own frames: it is queued, and
// the queue is run by the event pump of the handler already running (nested,
// as the user expects) or, when none is, from a posted event at the bottom of
// the stack. Between two nested handlers there are therefore only this
// program's frames, and two things can unwind through them safely:
//  - a Restart press lets go of every handler suspended beneath it (none of
//    them could ever run again) and runs at the bottom, so pressing it again
//    and again never grows the stack;
//  - ending the program unwinds everything and leaves the event loop.
// Run-time errors stop only the handler that raised them; the handler beneath
// goes on once the user has read the report.
class Runtime final : public QObject {
public:
    // Deep enough that no person reaches it by hand; far from the stack's end.
    static constexpr int kMaxNesting = 256;

    enum class PressKind {
        Nested,  // runs inside the handler that is running; refused too deep
        Restart, // lets go of every suspended handler first; never refused
        Final,   // ends the program; never refused
    };
    using Handler = std::function<void()>;
    using ErrorHandler = std::function<void(const numeric::RuntimeError&)>;
    using Terminate = std::function<void(int exitCode)>;

    explicit Runtime(Pace& pace);
    ~Runtime() override;

    Pace& pace() const { return pace_; }

    // A button was clicked.
    void press(Handler handler, PressKind kind);
    // Drops the presses not yet handled (their window is gone).
    void discardPendingPresses();

    // Handles pending events, and the presses they brought, then returns.
    void pumpEvents();
    // The same, but first sleeps until there is something to handle.
    void waitForEventsAndPump();
    // One pump that lasts until the pace's clock reaches `deadline`: it
    // handles events as they come and sleeps in between. Time spent in the
    // handlers it runs does not count: it moves the deadline on by as much,
    // and is returned so that later deadlines can move with it.
    Pace::Clock::duration pumpEventsUntil(Pace::Clock::time_point deadline);

    // Ends the program at once, from inside a handler.
    [[noreturn]] void endProgram();
    // Ends the program from outside the handlers (the close box): at once
    // when nothing runs, else as soon as the running handler's pump returns.
    void requestEnd();

    int depth() const { return depth_; }

    // Shows the report of a run-time error and returns once the user has
    // dismissed it. It is modal for everything but ending: presses are
    // refused while it is open, but Quit and the close box close it and end
    // the program before the handler beneath takes another step.
    void showReport(QDialog& report);

    void setErrorHandler(ErrorHandler handler) { onError_ = std::move(handler); }
    // Defaults to hiding every window and leaving the event loop with the code.
    void setTerminate(Terminate terminate) { terminate_ = std::move(terminate); }
    // Called at the start of every pump (tests count rows and press buttons).
    void setPumpObserver(std::function<void()> observer) { observer_ = std::move(observer); }

protected:
    bool event(QEvent* event) override;

private:
    struct Pending {
        Handler handler;
        PressKind kind;
    };
    struct UnwindForRestart {
        Pending restart;
    };
    struct UnwindForEnd {};

    void pump(bool wait);
    Pace::Clock::duration handleArrivals();
    void runQueuedPresses();
    void runFromBottom(Pending pending) noexcept;
    void runNested(const Pending& pending);
    void reportError(const numeric::RuntimeError& error);
    void finish(int exitCode) noexcept;

    Pace& pace_;
    std::deque<Pending> queue_;
    int depth_ = 0;
    bool runPosted_ = false;
    bool endRequested_ = false;
    bool ending_ = false;
    QPointer<QDialog> report_; // open while the user reads it
    ErrorHandler onError_;
    Terminate terminate_;
    std::function<void()> observer_;
};

// The event pump after every row of one pass. At a pace it spreads the rows
// over the pass time: row k of n is due k + 1 n-ths of the pass time after the
// pass started, at the end of the frame that time falls in, and its pump
// handles events until then. Handlers that run nested in those pumps move
// the rest of the pass on by the time they took, so that when they return
// the pass goes on at its pace instead of drawing the rows it fell behind on
// in a burst.
class PassPump final : public maps::RowPump {
public:
    explicit PassPump(Runtime& runtime)
        : runtime_(runtime)
    {
    }
    void passStarts(int rows) override;
    void rowDone() override;

private:
    Runtime& runtime_;
    Pace::Clock::time_point start_;
    Pace::Clock::duration nested_{};
    int rows_ = 0;
    int done_ = 0;
};

} // namespace forms
