// The pace of the runs. The window's runs go by a fake clock that moves only
// when the event pump sleeps (or when the test says an event arrived), so
// every row's time is exact and nothing here waits for real; the program's
// own pace is checked on its own, against the real clock and event loop.

#include "harness.h"

#include <QAbstractEventDispatcher>
#include <QtTest>

#include <thread>

using namespace testing_support;
using forms::Pace;
using Clock = Pace::Clock;
using std::chrono::milliseconds;

namespace {

// Sleeps only in name: a wait ends at its deadline at once, unless `arrival`
// makes an event arrive earlier (it then sets the time itself and acts).
class FakePace final : public Pace {
public:
    struct Wait {
        Clock::time_point deadline;
        int depth;    // of the handlers, when the wait began
        int progress; // what `progress` said then
    };

    explicit FakePace(Clock::duration pass)
        : pass_(pass)
    {
    }

    Clock::time_point time{};
    std::vector<Wait> waits;
    std::function<bool(Clock::time_point deadline)> arrival;
    std::function<int()> progress;
    const forms::Runtime* runtime = nullptr;

    Clock::duration passTime() const override { return pass_; }
    Clock::time_point now() const override { return time; }
    void waitForEvents(Clock::time_point deadline) override
    {
        QVERIFY2(time < deadline, "a wait for a time already past");
        waits.push_back({deadline, runtime ? runtime->depth() : -1, progress ? progress() : -1});
        if (!(arrival && arrival(deadline)))
            time = deadline;
        QCoreApplication::processEvents();
    }

private:
    Clock::duration pass_;
};

constexpr Clock::duration kPassTime = milliseconds(300);
// Frames a pass lasts, the last one cut short at the pass's end.
constexpr int kFramesPerPass = int((kPassTime + Pace::kFrame - Clock::duration(1)) / Pace::kFrame);

// Where frame j of a pass ends.
Clock::duration frameEnd(int j)
{
    return std::min(kPassTime, j * Pace::kFrame);
}

// What each pump's work takes, by the fake clock: work that took no time
// could not tell sleeping until each frame's end from sleeping a frame's time.
constexpr Clock::duration kRowWork = std::chrono::microseconds(100);

struct Outcome {
    std::vector<QImage> pictures; // PicFrom(0), then PicTo(0) to PicTo(3)
    int pumps = 0;
};

// One press of a "Go", run until the end of its first iterations: every
// pump is counted and takes kRowWork of the fake clock.
Outcome run(Harness& h, FakePace& pace, const QString& button)
{
    Outcome outcome;
    pace.progress = [&outcome] { return outcome.pumps; };
    qint64 source = h.form->PicFrom(0).picture().cacheKey();
    int iterations = 0;
    h.onPump([&] {
        ++outcome.pumps;
        pace.time += kRowWork;
        if (button == "cmdGo2")
            h.form->param2 = 0; // the run returns after its first iteration
        if (h.form->PicFrom(0).picture().cacheKey() != source) {
            source = h.form->PicFrom(0).picture().cacheKey();
            if (++iterations == 2)
                h.runtime.requestEnd();
        }
    });
    h.type(button == "cmdGo" ? "3.7" : "4");
    h.click(h.form->window().button(button.toUtf8().constData()));
    h.settle();
    h.onPump({});
    pace.progress = {};
    outcome.pictures.push_back(h.form->PicFrom(0).picture());
    for (int i = 0; i < 4; ++i)
        outcome.pictures.push_back(h.form->PicTo(i).image());
    return outcome;
}

} // namespace

class PaceTest : public QObject {
    Q_OBJECT

private slots:
    void rowsFollowThePassTime_data();
    void rowsFollowThePassTime();
    void pressDuringAWaitRunsAtOnceAndThePassKeepsItsPace();
    void everyDrawnRowIsPainted();
    void programPaceSleepsUntilTheDeadline();
    void programPaceWakesForAnEvent();
};

void PaceTest::rowsFollowThePassTime_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("pumpsBefore"); // the handler's pumps before its first pass
    QTest::newRow("incursion") << "cmdGo1" << 1 << 1;
    QTest::newRow("logistic, two iterations") << "cmdGo" << 2 << 1;
    QTest::newRow("hyperincursion and reconstruction") << "cmdGo2" << 2 << 0;
}

void PaceTest::rowsFollowThePassTime()
{
    QFETCH(QString, button);
    QFETCH(int, passes);
    QFETCH(int, pumpsBefore);

    FakePace unpaced(Clock::duration::zero());
    Harness plain(Harness::Reports::Collected, &unpaced);
    const Outcome expected = run(plain, unpaced, button);
    QVERIFY(unpaced.waits.empty());

    FakePace paced(kPassTime);
    Harness h(Harness::Reports::Collected, &paced);
    const Outcome outcome = run(h, paced, button);

    // Pacing changes when rows are drawn, never what or how often events are pumped.
    QCOMPARE(outcome.pumps, expected.pumps);
    QCOMPARE(outcome.pictures.size(), std::size_t(5));
    for (std::size_t i = 0; i < outcome.pictures.size(); ++i)
        QVERIFY2(outcome.pictures[i] == expected.pictures[i], qPrintable(QString("picture %1").arg(i)));

    // A pass sleeps once a frame, until the frame's end, and ends exactly its
    // pass time after it began; the first began once the handler's own
    // pumps before it were done.
    QCOMPARE(int(paced.waits.size()), passes * kFramesPerPass);
    for (int p = 0; p < passes; ++p) {
        const FakePace::Wait* frame = &paced.waits[std::size_t(p * kFramesPerPass)];
        const Clock::time_point began = frame[0].deadline - Pace::kFrame;
        if (p == 0)
            QCOMPARE((began - Clock::time_point{}).count(), (pumpsBefore * kRowWork).count());
        for (int j = 0; j < kFramesPerPass; ++j)
            QCOMPARE((frame[j].deadline - began).count(), frameEnd(j + 1).count());
    }
    // Row k of n is due (k + 1) / n of the pass time after the pass began,
    // at the end of the frame that time falls in: the pump that sleeps into
    // frame j is that of the first row due in it, all rows before it drawn.
    const int rows = h.form->PicFrom(0).innerHeightPixels() + 1;
    for (int j = 0; j < kFramesPerPass; ++j) {
        const int drawn = paced.waits[std::size_t(j)].progress - pumpsBefore;
        const Clock::duration lastDue = kPassTime * drawn / rows;
        QVERIFY2(lastDue > j * Pace::kFrame && lastDue <= frameEnd(j + 1),
                 qPrintable(QString("frame %1: %2 rows drawn").arg(j).arg(drawn)));
    }
    QVERIFY(h.errors.empty());
}

void PaceTest::pressDuringAWaitRunsAtOnceAndThePassKeepsItsPace()
{
    FakePace pace(kPassTime);
    Harness h(Harness::Reports::Collected, &pace);
    pace.runtime = &h.runtime;
    constexpr int kFrame = 7; // a second "Go" arrives while the pass sleeps into this frame
    int outerWaits = 0;
    Clock::time_point arrived{};
    pace.arrival = [&](Clock::time_point deadline) {
        if (h.runtime.depth() != 1 || ++outerWaits != kFrame)
            return false;
        arrived = deadline - (deadline - pace.time) / 2;
        pace.time = arrived;
        h.type("1");
        h.click(h.form->cmdGo1());
        return true;
    };
    Clock::time_point nestedStarted{};
    h.onPump([&] {
        if (h.runtime.depth() == 2 && nestedStarted == Clock::time_point{})
            nestedStarted = pace.time;
    });
    h.type("4");
    h.click(h.form->cmdGo1());
    h.settle();

// The press ran as soon as it arrived, not when the row was due.
    QVERIFY(arrived != Clock::time_point{});
    QCOMPARE(nestedStarted, arrived);

    std::vector<FakePace::Wait> outer, nested;
    for (const FakePace::Wait& w : pace.waits)
        (w.depth == 1 ? outer : nested).push_back(w);
    QCOMPARE(int(nested.size()), kFramesPerPass);
    // The nested pass took its own pass time; the outer one then went on
    // frame by frame as if the nested one had not been: from the frame it was
    // in on, its frames end later by exactly the time the nested one took.
    const Clock::duration tookNested = nested.back().deadline - arrived;
    QCOMPARE(tookNested.count(), kPassTime.count());
    QCOMPARE(int(outer.size()), kFramesPerPass + 1); // the sleep into frame kFrame was cut in two
    for (int j = 1; j <= kFramesPerPass; ++j) {
        const FakePace::Wait& w = outer[std::size_t(j < kFrame ? j - 1 : j)];
        const Clock::duration due = frameEnd(j) + (j < kFrame ? Clock::duration::zero() : tookNested);
        QCOMPARE((w.deadline - Clock::time_point{}).count(), due.count());
    }
    QCOMPARE((outer[kFrame - 1].deadline - Clock::time_point{}).count(), frameEnd(kFrame).count());
    QVERIFY(h.errors.empty());
}

namespace {

// Collects what a widget paints.
class PaintedArea final : public QObject {
public:
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

} // namespace

// Rows drawn close together are painted together, a frame later at most;
// the first at once, and none is left unpainted.
void PaceTest::everyDrawnRowIsPainted()
{
    QWidget window;
    auto* box = new forms::PictureBox(&window);
    box->setOuterGeometry(0, 0, 4800, 3600);
    box->setAutoRedraw(true);
    window.show();
    testing_support::processEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    PaintedArea area;
    box->installEventFilter(&area);
    QCoreApplication::processEvents();
    area.painted = {};

    const int rows = box->innerHeightPixels();
    const auto row = [&](int y) {
        return QRect(forms::PictureBox::kBorder, forms::PictureBox::kBorder + y, box->innerWidthPixels(), 1);
    };
    for (int y = 0; y < rows; ++y) {
        box->drawingRow(y)[0] = 0xff000000u | std::uint32_t(y);
        box->rowDrawn(y);
        if (y == 0)
            QVERIFY2(area.painted.contains(row(0)), "the first row waits to be painted");
    }
    // Painted by the box's own timer; a box that never paints them is ended
    // by ctest's TIMEOUT.
    testing_support::processEventsUntil([&] { return area.painted.contains(row(rows - 1)); });
    for (int y = 0; y < rows; ++y)
        QVERIFY2(area.painted.contains(row(y)), qPrintable(QString("row %1").arg(y)));
}

// The program's pace, for real: a wait sleeps until its deadline, woken once
// by its timer rather than spinning, and wakes at once when an event comes.
void PaceTest::programPaceSleepsUntilTheDeadline()
{
    forms::PaceForTheEye pace;
    int wakeUps = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &pace,
                     [&wakeUps] { ++wakeUps; });
    QCoreApplication::processEvents();
    wakeUps = 0;
    const Clock::time_point deadline = pace.now() + milliseconds(150);
    int waits = 0;
    while (pace.now() < deadline) {
        pace.waitForEvents(deadline);
        ++waits;
    }
    QCOMPARE(waits, 1);
    QVERIFY2(wakeUps <= 3, qPrintable(QString("%1 wake-ups").arg(wakeUps)));
}

void PaceTest::programPaceWakesForAnEvent()
{
    forms::PaceForTheEye pace;
    const Clock::time_point deadline = pace.now() + std::chrono::seconds(20);
    bool delivered = false;
    // From another thread, as X events reach the program.
    std::thread sender([&delivered] {
        std::this_thread::sleep_for(milliseconds(20));
        QMetaObject::invokeMethod(qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    });
    pace.waitForEvents(deadline);
    sender.join();
    QVERIFY(delivered);
    QVERIFY(pace.now() < deadline);
}

QTEST_MAIN(PaceTest)
#include "test_pace.moc"
