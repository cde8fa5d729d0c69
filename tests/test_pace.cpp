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
        Clock::time_point calledAt;
        Clock::time_point deadline;
        int depth; // of the handlers, when the wait began
    };

    explicit FakePace(Clock::duration pass)
        : pass_(pass)
    {
    }

    Clock::time_point time{};
    std::vector<Wait> waits;
    std::function<bool(Clock::time_point deadline)> arrival;
    const forms::Runtime* runtime = nullptr;

    Clock::duration passTime() const override { return pass_; }
    Clock::time_point now() const override { return time; }
    void waitForEvents(Clock::time_point deadline) override
    {
        QVERIFY2(time < deadline, "a wait for a time already past");
        waits.push_back({time, deadline, runtime ? runtime->depth() : -1});
        if (!(arrival && arrival(deadline)))
            time = deadline;
        QCoreApplication::processEvents();
    }

private:
    Clock::duration pass_;
};

constexpr Clock::duration kPassTime = milliseconds(300);
// What drawing a row takes, by the fake clock: rows that took no time could
// not tell a schedule from waits of a row's time each.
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
    QTest::newRow("incursion") << "cmdGo1" << 1;
    QTest::newRow("logistic, two iterations") << "cmdGo" << 2;
    QTest::newRow("hyperincursion and reconstruction") << "cmdGo2" << 2;
}

void PaceTest::rowsFollowThePassTime()
{
    QFETCH(QString, button);
    QFETCH(int, passes);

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

    // One wait after every row, none elsewhere; row k of n is due (k + 1) / n
    // of the pass time after the pass began, the last at its end.
    const int rows = h.form->PicFrom(0).innerHeightPixels() + 1;
    QCOMPARE(int(paced.waits.size()), passes * rows);
    for (int p = 0; p < passes; ++p) {
        const FakePace::Wait* pass = &paced.waits[std::size_t(p * rows)];
        const Clock::time_point began = pass[0].calledAt - kRowWork;
        for (int k = 0; k < rows; ++k)
            QCOMPARE((pass[k].deadline - began).count(), (kPassTime * (k + 1) / rows).count());
    }
    QVERIFY(h.errors.empty());
}

void PaceTest::pressDuringAWaitRunsAtOnceAndThePassKeepsItsPace()
{
    FakePace pace(kPassTime);
    Harness h(Harness::Reports::Collected, &pace);
    pace.runtime = &h.runtime;
    constexpr int kRow = 100; // a second "Go" arrives while the pass waits after this row
    int outerWaits = 0;
    Clock::time_point arrived{};
    pace.arrival = [&](Clock::time_point deadline) {
        if (h.runtime.depth() != 1 || ++outerWaits != kRow + 1)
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
    const int rows = h.form->PicFrom(0).innerHeightPixels() + 1;
    QCOMPARE(int(nested.size()), rows);
    // The nested pass took its own pass time; the outer one went on after it
    // with every row a row's time apart, as if the nested run had not been:
    // its remaining rows are due later by exactly the time the nested one took.
    const Clock::duration tookNested = nested.back().deadline - arrived;
    QVERIFY(tookNested >= kPassTime);
    QCOMPARE(int(outer.size()), rows + 1); // the wait after row kRow was cut in two
    const Clock::time_point began = outer.front().deadline - kPassTime / rows;
    for (int k = 0; k < rows; ++k) {
        const FakePace::Wait& w = outer[std::size_t(k <= kRow ? k : k + 1)];
        const Clock::duration due = kPassTime * (k + 1) / rows + (k <= kRow ? Clock::duration::zero() : tookNested);
        QCOMPARE((w.deadline - began).count(), due.count());
    }
    QCOMPARE((outer[kRow + 1].deadline - outer[kRow].deadline).count(), tookNested.count());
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
    QVERIFY(QTest::qWaitForWindowExposed(&window));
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
    QTRY_VERIFY2(area.painted.contains(row(rows - 1)), "the last rows drawn are never painted");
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
