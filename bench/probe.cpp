// The window measured from inside: the real Form1 and Runtime, built as the
// program's main() builds them, plus a pump observer that times what happens.
// Run it in a real X server (bench/run.sh starts Xvfb); the clicks are real X
// events sent by xdotool.
//
//  1. a full logistic iteration, unpaced, against a floor that walks the same
//     boxes with rowDrawn + pump per row and maps nothing (interleaved
//     rounds, the floor nested in the running logistic run);
//  2. the same run at the program's pace: iterations per second, and how
//     long one pass takes from its first row to its last (the wipe a person
//     sees);
//  3. resident memory after start, after 100 logistic iterations and every
//     100 of 1,000 Restart presses;
//  4. xdotool click on a "Go" during the paced logistic run → entry of the
//     nested handler.
//
//   corvane_probe [--clicks N] [--restarts N] [--deliver-posted] [--clear-pixmap-cache]
// The last two are experiments: an event pump that also delivers posted
// events, and the style's pixmap cache dropped at every Restart.

#include "maps/channel_table.h"
#include "maps/pixel_pass.h"
#include "forms/formwindow.h"
#include "numeric/numeric.h"
#include "forms/picturebox.h"
#include "forms/runtime.h"
#include "window/form1.h"
#include "tests/resident_memory.h"
#include "xdotool.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmapCache>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <malloc.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(v.begin(), v.end());
    const double rank = p / 100.0 * double(v.size() - 1);
    const auto lo = static_cast<std::size_t>(rank);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (rank - double(lo));
}

double median(const std::vector<double>& v) { return percentile(v, 50); }


QPoint centreOf(QWidget& w) { return w.mapToGlobal(w.rect().center()); }

// Notes when the GUI thread meets an X button release: the click's arrival
// as far as the program can see it.
class ReleaseSeen final : public QAbstractNativeEventFilter {
public:
    std::atomic<double>* arrival = nullptr;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (arrival && type == "xcb_generic_event_t") {
            const auto* event = static_cast<xcb_generic_event_t*>(message);
            const int type = event->response_type & 0x7f;
            // Qt takes the mouse through XInput 2, whose events come as
            // generic events; 5 is its button release.
            const bool release = type == XCB_BUTTON_RELEASE
                || (type == XCB_GE_GENERIC && reinterpret_cast<const xcb_ge_generic_event_t*>(event)->event_type == 5);
            if (release && arrival->load() == 0)
                arrival->store(nowMs());
        }
        return false;
    }
};

// Counts the paint events of the logistic pass's target box, to show that
// every pumped row was painted.
//
// Also stamps a handler's first statement: cmdGo1_Click begins by enabling
// the buttons, and during a logistic run only that enables "cmdGo" again.
class PaintCounter final : public QObject {
public:
    long paints = 0;
    double* handlerStarted = nullptr;
    double* releaseDelivered = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (releaseDelivered && *releaseDelivered == 0 && event->type() == QEvent::MouseButtonRelease
            && watched->objectName() == QLatin1String("cmdGo1"))
            *releaseDelivered = nowMs();
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("PicTo(0)"))
            ++paints;
        if (handlerStarted && *handlerStarted == 0 && event->type() == QEvent::EnabledChange
            && watched->objectName() == QLatin1String("cmdGo") && static_cast<QWidget*>(watched)->isEnabled())
            *handlerStarted = nowMs();
        return false;
    }
};

// The program's pace, or none: the pass itself is measured unpaced, what a
// person sees at the program's pace.
class SwitchablePace final : public forms::Pace {
public:
    bool paced = false;
    Clock::duration passTime() const override { return paced ? eye_.passTime() : Clock::duration::zero(); }
    Clock::time_point now() const override { return eye_.now(); }
    void waitForEvents(Clock::time_point deadline) override { eye_.waitForEvents(deadline); }

private:
    forms::PaceForTheEye eye_;
};

class Probe {
public:
    // Interleaved rounds of real iterations and floor walks.
    static constexpr int kWarmUp = 3;
    static constexpr int kRounds = 10;
    static constexpr int kPerRound = 6;
    static constexpr int kIterationsForMemory = 100;
    static constexpr int kPacedIterations = 15;
    // Experiments: what a pump that delivers posted events itself would do,
    // and what dropping the style's pixmap cache at every Restart would do.
    bool deliverPosted = false;
    bool clearPixmapCache = false;
    int clicks = 200;
    int restarts = 1000;

    Probe(forms::Runtime& runtime, SwitchablePace& pace, Form1& form)
        : runtime_(runtime)
        , pace_(pace)
        , form_(form)
    {
        runtime_.setPumpObserver([this] { onPump(); });
        qApp->installNativeEventFilter(&releaseSeen_);
        qApp->installEventFilter(&paints_);
    }

    int finish()
    {
        report();
        return 0;
    }

    void start()
    {
        // Waits (in the event loop, nothing running) for the window to show.
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            QWindow* handle = form_.window().windowHandle();
            if (!handle || !handle->isExposed())
                return;
            poll->deleteLater();
            QTimer::singleShot(300, [this] { beginRun(); });
        });
        poll->start(5);
    }

private:
    enum class Phase { Iterating, Paced, Clicking, Restarting, Ending };

    void beginRun()
    {
        rssStart_ = testing_support::residentKiB();
        form_.txtBrightness().setText(QStringLiteral("3.7"));
        phase_ = Phase::Iterating;
        // Pressed as a person presses it: a real X click, delivered by the event loop.
        const QPoint go = centreOf(form_.cmdGo());
        std::thread([go] {
            Xdotool xdotool;
            xdotool.moveTo(go.x(), go.y());
            xdotool.send("mousedown 1");
            xdotool.send("mouseup 1");
        }).detach();
    }

    void onPump()
    {
        if (deliverPosted && phase_ != Phase::Clicking)
            QCoreApplication::sendPostedEvents();
        switch (phase_) {
        case Phase::Iterating:
            if (!inFloor_)
                onIterationPump();
            break;
        case Phase::Paced:
            onPacedPump();
            break;
        case Phase::Clicking:
            onClickingPump();
            break;
        case Phase::Restarting:
            onRestartingPump();
            break;
        case Phase::Ending:
            break;
        }
    }

    // --- 1 and 2: iterations against the floor, memory after 100 ----------

    void onIterationPump()
    {
        const qint64 key = form_.PicFrom(0).picture().cacheKey();
        if (key == lastKey_)
            return;
        lastKey_ = key;
        const double t = nowMs();
        if (iterations_ > kWarmUp && !floorSinceStart_) {
            realMs_.push_back(t - iterationStart_);
            realPaints_.push_back(double(paints_.paints - paintsAtStart_));
        }
        paintsAtStart_ = paints_.paints;
        iterationStart_ = t;
        floorSinceStart_ = false;
        ++iterations_;
        if (iterations_ == kIterationsForMemory)
            rssAfterIterations_ = testing_support::residentKiB();

        const int measured = iterations_ - kWarmUp;
        if (measured > 0 && measured % kPerRound == 0 && floorRounds_ < kRounds) {
            ++floorRounds_;
            // Runs nested, right after this pump's events, in the same boxes.
            runtime_.press([this] { floorWalks(kPerRound); }, forms::Runtime::PressKind::Nested);
        }
        if (iterations_ >= kIterationsForMemory && floorRounds_ >= kRounds) {
            // From the next pass on, the rows go at the program's pace.
            phase_ = Phase::Paced;
            pace_.paced = true;
            pacedRows_.clear();
            pacedIterationStart_ = t;
            pacedPaints_ = paints_.paints;
        }
    }

    // Every row of the logistic pass's boxes repainted and pumped, nothing mapped.
    void floorWalks(int walks)
    {
        inFloor_ = true;
        for (int w = 0; w < walks; ++w) {
            const double t0 = nowMs();
            const long paints0 = paints_.paints;
            const std::int16_t lastRow = numeric::nearestInt16(form_.PicFrom(0).innerHeight());
            for (std::int16_t row = 0; row <= lastRow; numeric::incrementInt16(row)) {
                forms::PictureBox& source = form_.PicFrom(0);
                forms::PictureBox& target = form_.PicTo(0);
                const int positions = int(numeric::nearestInt16(source.innerWidth())) + 1;
                target.drawingRow(row);
                if (positions > 0)
                    target.rowDrawn(row);
                runtime_.pumpEvents();
            }
            floorMs_.push_back(nowMs() - t0);
            floorPaints_.push_back(double(paints_.paints - paints0));
        }
        inFloor_ = false;
        floorSinceStart_ = true;
    }

    // --- 2: the run at the program's pace ------------------------------------

    // Each pump that follows a row is timed; the pump that sees a new source
    // picture ends an iteration, whose pass's rows are then all timed.
    void onPacedPump()
    {
        const double t = nowMs();
        const qint64 key = form_.PicFrom(0).picture().cacheKey();
        if (key == lastKey_) {
            pacedRows_.push_back(t);
            return;
        }
        lastKey_ = key;
        if (!pacedRows_.empty()) {
            iterationPeriodMs_.push_back(t - pacedIterationStart_);
            wipeMs_.push_back(pacedRows_.back() - pacedRows_.front());
            rowsPerPass_.push_back(double(pacedRows_.size()));
            paintsPerPass_.push_back(double(paints_.paints - pacedPaints_));
        }
        pacedRows_.clear();
        pacedPaints_ = paints_.paints;
        pacedIterationStart_ = t;
        if (int(iterationPeriodMs_.size()) == kPacedIterations)
            startClicking();
    }

    // --- 4: click → nested handler ----------------------------------------

    void startClicking()
    {
        phase_ = Phase::Clicking;
        baseDepth_ = runtime_.depth();
        const QPoint target = centreOf(form_.cmdGo1());
        sent_.assign(clicks, 0);
        entered_.assign(clicks, 0);
        arrived_.assign(clicks, 0);
        clicked_.assign(clicks, 0);
        delivered_.assign(clicks, 0);
        started_.assign(clicks, 0);
        releaseSeen_.arrival = &arrival_;
        paints_.handlerStarted = &startedAt_;
        paints_.releaseDelivered = &deliveredAt_;
        QObject::connect(&form_.cmdGo1(), &QPushButton::clicked, &form_.cmdGo1(), [this] {
            if (clickedAt_ == 0)
                clickedAt_ = nowMs();
        });
        clicker_ = std::thread([this, target] { clickGo(target); });
    }

    void clickGo(QPoint target)
    {
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag.store(true); }
        } done{clickerDone_};
        Xdotool xdotool;
        if (!xdotool.ok())
            return;
        xdotool.moveTo(target.x(), target.y());
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pause(8, 30); // ms, so clicks land at any point of a row
        for (int i = 0; i < clicks; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            xdotool.send("mousedown 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            arrival_.store(0);
            sent_[i] = nowMs();
            clicksSent_.store(i + 1); // the GUI thread clears its stamps when it sees this
            xdotool.send("mouseup 1");
            const double deadline = nowMs() + 5000;
            while (clicksDone_.load() < i + 1 && nowMs() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    void onClickingPump()
    {
        const int sent = clicksSent_.load();
        const int depth = runtime_.depth();
        // Every click lands while the logistic run beneath waits at its pace;
        // the incursion pass it starts runs unpaced, so that the next click
        // need not wait a third of a second for it.
        pace_.paced = depth == baseDepth_;
        if (sent > entries_ && depth == baseDepth_ + 1) {
            entered_[sent - 1] = nowMs();
            arrived_[sent - 1] = arrival_.load();
            clicked_[sent - 1] = clickedAt_;
            delivered_[sent - 1] = deliveredAt_;
            started_[sent - 1] = startedAt_;
            entries_ = sent;
        }
        if (entries_ == sent && depth == baseDepth_) {
            clickedAt_ = 0;
            startedAt_ = 0;
            deliveredAt_ = 0;
            // As the logistic run does at the end of each iteration, so that
            // the next handler's first statement shows again; at the pace,
            // clicks come faster than iterations.
            form_.cmdGo().setEnabled(false);
            clicksDone_.store(sent);
        }
        if (deliverPosted)
            QCoreApplication::sendPostedEvents();
        if (clickerDone_.load()) {
            clicker_.join();
            releaseSeen_.arrival = nullptr;
            startRestarting();
        }
    }

    // --- 3: memory across Restart presses ---------------------------------

    void startRestarting()
    {
        phase_ = Phase::Restarting;
        lastWindow_ = form_.window().winId();
        restartTarget_ = centreOf(form_.Restart());
        clicker_ = std::thread([this] { clickRestart(); });
    }

    void clickRestart()
    {
        struct Done {
            std::atomic<bool>& flag;
            ~Done()
            {
                flag.store(true);
                // Wakes the Restart loop, asleep until the next event.
                QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
            }
        } done{clickerDone2_};
        Xdotool xdotool;
        if (!xdotool.ok())
            return;
        xdotool.moveTo(restartTarget_.x(), restartTarget_.y());
        for (int i = 0; i < restarts; ++i) {
            restartSent_.store(nowMs());
            xdotool.send("mousedown 1");
            xdotool.send("mouseup 1");
            const double deadline = nowMs() + 5000;
            while (restartsDone_.load() < i + 1 && nowMs() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (restartsDone_.load() < i + 1)
                ++restartMisses_;
        }
    }

    void onRestartingPump()
    {
        if (clearPixmapCache)
            QPixmapCache::clear();
        if (clickerDone2_.load()) {
            clicker_.join();
            phase_ = Phase::Ending;
            runtime_.requestEnd();
            QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
            return;
        }
        if (!form_.isLoaded())
            return;
        QWindow* handle = form_.window().windowHandle();
        if (!handle || !handle->isExposed() || form_.window().winId() == lastWindow_)
            return;
        lastWindow_ = form_.window().winId();
        restartMs_.push_back(nowMs() - restartSent_.load());
        const int done = restartsDone_.load() + 1;
        if (done % 100 == 0) {
            rssRestarts_.push_back(testing_support::residentKiB());
            const struct mallinfo2 m = mallinfo2();
            heapInUse_.push_back(long((m.uordblks + m.hblkhd) / 1024));
        }
        restartsDone_.store(done);
    }

    // --- The figures ---------------------------------------------------------

    void report() const
    {
        std::printf("== window (Qt %s, platform %s, %s%s%s)\n", qVersion(),
                    qPrintable(QGuiApplication::platformName()),
                    QAbstractEventDispatcher::instance()->metaObject()->className(),
                    deliverPosted ? ", pump delivers posted events" : "",
                    clearPixmapCache ? ", pixmap cache cleared at Restart" : "");
        std::printf("-- a full logistic iteration (a = 3.7, 318x238 positions) against the pump-and-paint floor\n");
        const double real = median(realMs_);
        const double floor = median(floorMs_);
        std::printf("iteration ms, real Form1 run:  median %.3f  p10 %.3f  p90 %.3f  (%zu iterations)\n", real,
                    percentile(realMs_, 10), percentile(realMs_, 90), realMs_.size());
        std::printf("iteration ms, floor walk:      median %.3f  p10 %.3f  p90 %.3f  (%zu walks)\n", floor,
                    percentile(floorMs_, 10), percentile(floorMs_, 90), floorMs_.size());
        const double rows = 238;
        const auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
        std::printf("paints of the target box: real %.0f in %zu iterations, floor %.0f in %zu walks (%.0f rows "
                    "pumped each; rows drawn within a frame are painted together)%s\n",
                    sum(realPaints_), realPaints_.size(), sum(floorPaints_), floorPaints_.size(), rows,
                    sum(realPaints_) < 1 ? "  NOTHING SHOWN: the times below are not a real window's" : "");
        std::printf("real / floor: %.3fx (goal <= 1.25)  unpaced iterations per second: %.1f (goal >= 150)\n",
                    real / floor, 1000.0 / real);

        std::printf("-- the same run at the program's pace (%zu iterations)\n", iterationPeriodMs_.size());
        std::printf("logistic iterations per second: %.2f (goal 1.5 to 4.5); iteration ms: median %.1f  min %.1f  max %.1f\n",
                    1000.0 / median(iterationPeriodMs_), median(iterationPeriodMs_), percentile(iterationPeriodMs_, 0),
                    percentile(iterationPeriodMs_, 100));
        std::printf("one pass, first row drawn -> last row drawn: median %.1f ms  min %.1f  max %.1f (goal >= 150); "
                    "%.0f rows, %.0f paints of the target box per pass\n",
                    median(wipeMs_), percentile(wipeMs_, 0), percentile(wipeMs_, 100), median(rowsPerPass_),
                    median(paintsPerPass_));

        std::vector<double> toStart, toArrival, toClicked, toStarted, toPump, toDelivered, deliveredToClicked;
        int missed = 0;
        for (std::size_t i = 0; i < sent_.size(); ++i) {
            if (entered_[i] == 0 || started_[i] == 0 || arrived_[i] == 0 || clicked_[i] == 0) {
                ++missed;
                continue;
            }
            toStart.push_back(started_[i] - sent_[i]);
            toArrival.push_back(arrived_[i] - sent_[i]);
            toClicked.push_back(clicked_[i] - arrived_[i]);
            if (delivered_[i] > 0) {
                toDelivered.push_back(delivered_[i] - arrived_[i]);
                deliveredToClicked.push_back(clicked_[i] - delivered_[i]);
            }
            toStarted.push_back(started_[i] - clicked_[i]);
            toPump.push_back(entered_[i] - started_[i]);
        }
        const auto line = [](const char* what, const std::vector<double>& v) {
            std::printf("  %-58s p50 %7.3f  p99 %7.3f  max %7.3f\n", what, percentile(v, 50), percentile(v, 99),
                        percentile(v, 100));
        };
        std::printf("-- xdotool click on \"Go\" (incursion) during the paced logistic run -> nested handler (%zu clicks, %d unmatched)\n",
                    toStart.size(), missed);
        line("mouseup written to xdotool -> handler entry (ms, goal p99<2)", toStart);
        line("  mouseup written -> X release seen by the GUI thread", toArrival);
        line("  X release seen -> clicked() emitted", toClicked);
        line("    X release seen -> release event at the button", toDelivered);
        line("    release event at the button -> clicked()", deliveredToClicked);
        line("  clicked() -> handler entry (rest of that pump, then run)", toStarted);
        line("  handler entry -> its first event pump", toPump);

        std::printf("-- memory (VmRSS of this process, MiB; goal < 80, flat across Restart presses)\n");
        std::printf("after start %.1f  after %d logistic iterations %.1f\n", rssStart_ / 1024.0,
                    kIterationsForMemory, rssAfterIterations_ / 1024.0);
        std::printf("after Restart presses:");
        for (std::size_t i = 0; i < rssRestarts_.size(); ++i)
            std::printf(" %zu:%.1f", (i + 1) * 100, rssRestarts_[i] / 1024.0);
        std::printf("\n");
        std::printf("malloc in use (KiB):");
        for (std::size_t i = 0; i < heapInUse_.size(); ++i)
            std::printf(" %zu:%ld", (i + 1) * 100, heapInUse_[i]);
        std::printf("\n");
        if (rssRestarts_.size() >= 2)
            std::printf("growth from press 100 to press %zu: %+.1f KiB (%.2f KiB per press)\n",
                        rssRestarts_.size() * 100, double(rssRestarts_.back() - rssRestarts_.front()),
                        double(rssRestarts_.back() - rssRestarts_.front()) / double((rssRestarts_.size() - 1) * 100));
        std::printf("Restart click -> new window exposed ms: p50 %.2f  p99 %.2f  (%zu presses, %d missed)\n",
                    percentile(restartMs_, 50), percentile(restartMs_, 99), restartMs_.size(), restartMisses_);
        std::printf("peak VmHWM %.1f MiB\n", testing_support::memoryStatusKiB("VmHWM") / 1024.0);
    }

    forms::Runtime& runtime_;
    SwitchablePace& pace_;
    Form1& form_;
    Phase phase_ = Phase::Iterating;
    ReleaseSeen releaseSeen_;

    qint64 lastKey_ = 0;
    int iterations_ = 0;
    int floorRounds_ = 0;
    bool inFloor_ = false;
    bool floorSinceStart_ = false;
    double iterationStart_ = 0;
    std::vector<double> realMs_, floorMs_, realPaints_, floorPaints_;
    long paintsAtStart_ = 0;
    PaintCounter paints_;
    long rssStart_ = 0;
    long rssAfterIterations_ = 0;

    std::vector<double> pacedRows_; // pump times of the pass under way
    long pacedPaints_ = 0;
    double pacedIterationStart_ = 0;
    std::vector<double> iterationPeriodMs_, wipeMs_, rowsPerPass_, paintsPerPass_;

    std::thread clicker_;
    int baseDepth_ = 0;
    std::vector<double> sent_, entered_, arrived_, clicked_, started_, delivered_;
    double clickedAt_ = 0;
    double deliveredAt_ = 0;
    double startedAt_ = 0;
    std::atomic<double> arrival_{0};
    std::atomic<int> clicksSent_{0};
    std::atomic<int> clicksDone_{0};
    std::atomic<bool> clickerDone_{false};
    int entries_ = 0;

    WId lastWindow_ = 0;
    QPoint restartTarget_;
    std::atomic<double> restartSent_{0};
    std::atomic<int> restartsDone_{0};
    std::atomic<bool> clickerDone2_{false};
    int restartMisses_ = 0;
    std::vector<double> restartMs_;
    std::vector<long> rssRestarts_;
    std::vector<long> heapInUse_; // bytes malloc has handed out and not had back, KiB
};

} // namespace

int main(int argc, char* argv[])
{
    std::signal(SIGPIPE, SIG_IGN); // an xdotool that died must not take the probe with it
    // As the program's main() does.
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    SwitchablePace pace;
    forms::Runtime runtime(pace);
    Form1 form(runtime);
    form.Show();

    Probe probe(runtime, pace, form);
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--clicks") && hasValue)
            probe.clicks = args[++i].toInt();
        else if (args[i] == QLatin1String("--restarts") && hasValue)
            probe.restarts = args[++i].toInt();
        else if (args[i] == QLatin1String("--deliver-posted"))
            probe.deliverPosted = true;
        else if (args[i] == QLatin1String("--clear-pixmap-cache"))
            probe.clearPixmapCache = true;
    }
    // A measurement that cannot finish (no xdotool, no clicks arriving) must
    // not hang the run.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(5));
        std::fprintf(stderr, "corvane_probe: no result after 5 minutes\n");
        std::_Exit(1);
    }).detach();
    probe.start();
    app.exec();
    return probe.finish();
}
