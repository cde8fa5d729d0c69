// Restart and Quit in-process: the terminate path is injected, so the test
// sees where the program would have ended and what it left on screen.

#include "harness.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

using namespace testing_support;
using numeric::Variant;

namespace {

// Keeps the Restart loop's wait short: it sleeps until an event arrives.
struct Ticker {
    // Ticks every 5 ms with no slot attached; its timeout events alone are what end each of the
    // loop's waits, so a test with hundreds of pumps still finishes quickly.
    QTimer timer;
    Ticker()
    {
        timer.setInterval(5);
        timer.start();
    }
};

// What a freshly loaded window shows.
void verifyDesignState(Form1& form)
{
    // QVERIFY and QCOMPARE here return from this helper only, so a caller whose check runs inside
    // a pump must test QTest::currentTestFailed() afterwards, as restartWithNoRun does.
    QVERIFY(form.window().isVisible());
    QVERIFY(form.window().windowState() & Qt::WindowMaximized);
    QCOMPARE(form.PicFrom(0).picture(), builtIn("source-400x308.bmp"));
    QCOMPARE(form.PicTo(1).picture(), builtIn("incursion-219x289.bmp"));
    QCOMPARE(form.PicTo(2).picture(), builtIn("hyperincursion-384x331.bmp"));
    QCOMPARE(form.PicTo(3).picture(), builtIn("reconstruction-261x313.bmp"));
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!form.PicTo(i).autoRedraw());
        QCOMPARE(form.PicTo(i).scaleMode(), forms::PictureBox::kScaleTwips);
    }
    QCOMPARE(form.PicTo(1).size(), QSize(225, 241)); // its design size, not the source's
    QCOMPARE(form.txtBrightness().text(), QString());
    for (QPushButton* b : {&form.cmdGo(), &form.cmdGo1(), &form.cmdGo2(), &form.Restart(), &form.cmdQuit()})
        QVERIFY(b->isEnabled());
    QCOMPARE(form.mousePointer(), forms::kDefaultPointer);
    QCOMPARE(form.param2, 0.0f);
}

// The report of a run-time error, while it is open.
QMessageBox* openReport()
{
    // Only a visible box counts, so a report that has closed but not yet been deleted is not
    // returned; the first visible one found wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

// Each test drives the real handlers through the Harness, and most reach their checks from the
// pump observer, which runs inside whatever handler is pumping at that moment.
class RestartTest : public QObject {
    Q_OBJECT

private slots:
    void restartWithNoRun();
    void restartDuringLogisticRun();
    void logisticRunAfterRestart();
    void incursionAfterRestartLetsTheLoopGoOn();
    void restartTwiceKeepsOneLoop();
    void quitEndsAtOnce_data();
    void quitEndsAtOnce();
    void goPressesBeyondTheNestingLimitAreRefused();
    void aReportIsModalForEverythingButEnding_data();
    void aReportIsModalForEverythingButEnding();
};

void RestartTest::restartWithNoRun()
{
    Harness h;
    Ticker ticker;
    // Leave traces of a run that Restart must discard.
    h.type("4");
    h.click(h.form->cmdGo1());
    h.settle();
    // The QPointer goes null when the window is deleted, so the check below tells a window rebuilt
    // by Restart from the old one reused.
    QPointer<QWidget> oldWindow = &h.form->window();

    int loopPumps = 0;
    QImage marker(10, 10, QImage::Format_RGB32);
    marker.fill(0xff123456u);
    h.onPump([&] {
        ++loopPumps;
        if (loopPumps == 1) {
            verifyDesignState(*h.form);
            QCOMPARE(h.form->PicTo(0).picture(), h.form->PicFrom(0).image());
            // Swapping in the marker means the next pump's check can only pass if the loop copies
            // the source into PicTo(0) again, not if it kept the copy it made at the start.
            h.form->PicFrom(0).setPicture(marker);
        } else {
            // From then on the loop keeps showing the source's image there.
            QCOMPARE(h.form->PicTo(0).picture(), h.form->PicFrom(0).image());
            h.runtime.requestEnd();
        }
    });
    h.click(h.form->Restart());
    h.runToEnd();
    // A failed check inside the pump lambda only returns from the lambda, so the failure is caught
    // here.
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(oldWindow.isNull());
    QCOMPARE(h.runtime.depth(), 0);
    // Two pumps at least, so both branches ran: the design-state check and the repeated copy.
    QVERIFY(loopPumps >= 2);
}

void RestartTest::restartDuringLogisticRun()
{
    Harness h;
    Ticker ticker;
    h.type("3.7");
    int pumps = 0;
    int pumpsAfterRestart = 0;
    bool restarted = false;
    h.onPump([&] {
        ++pumps;
        if (restarted) {
            // Every pump from now on is the Restart loop's: the run beneath
            // it never pumps, and so never draws, again.
            ++pumpsAfterRestart;
            // Depth 1 even though the logistic run was still running when Restart was pressed.
            QCOMPARE(h.runtime.depth(), 1);
            verifyDesignState(*h.form);
            if (pumpsAfterRestart == 3)
                h.runtime.requestEnd();
        } else if (pumps == 60) {
            // The hourglass shows the logistic run is still under way when Restart is pressed.
            QCOMPARE(h.form->mousePointer(), forms::kHourglassPointer);
            h.click(h.form->Restart());
            restarted = true;
        }
    });
    h.click(h.form->cmdGo());
    h.runToEnd();
    QVERIFY(!QTest::currentTestFailed());
    // Exactly 3: the loop ended at the pump that asked it to, with no further pump.
    QCOMPARE(pumpsAfterRestart, 3);
}

void RestartTest::logisticRunAfterRestart()
{
    Harness h;
    Ticker ticker;
    bool started = false;
    qint64 seen = 0;
    h.onPump([&] {
        // The first pump at depth 1 is the Restart loop's; the Go pressed there starts a logistic
        // run nested in it, and a new cache key on the source marks the end of its first
        // iteration.
        if (!started && h.runtime.depth() == 1) {
            started = true;
            seen = h.form->PicFrom(0).picture().cacheKey();
            h.type("2.5");
            h.click(h.form->cmdGo());
        } else if (h.form->PicFrom(0).picture().cacheKey() != seen) {
            h.runtime.requestEnd(); // the first iteration is done
        }
    });
    h.click(h.form->Restart());
    h.runToEnd();
    // The typed text "2.5" is expected to reach the map as a Single; each channel of the visible
    // source is mapped through logisticChannel with it.
    const Variant a = Variant::fromSingle(2.5f);
    QCOMPARE(h.form->PicFrom(0).picture(),
             mapped(sourceVisible(*h.form), [&](std::int16_t c) { return maps::logisticChannel(a, c); }));
}

void RestartTest::incursionAfterRestartLetsTheLoopGoOn()
{
    Harness h;
    Ticker ticker;
    enum { Loop, Incursion, LoopAgain } phase = Loop;
    h.onPump([&] {
        if (phase == Loop) {
            h.type("4");
            h.click(h.form->cmdGo1());
            phase = Incursion;
        } else if (phase == Incursion && h.runtime.depth() == 1) {
            phase = LoopAgain;
            h.runtime.requestEnd();
        }
    });
    h.click(h.form->Restart());
    h.runToEnd();
    QCOMPARE(int(phase), int(LoopAgain));
    QCOMPARE(h.form->PicTo(1).image(),
             mapped(sourceVisible(*h.form), [](std::int16_t c) { return maps::incursiveChannel(4.0f, c); }));
    // param2 is 1 after the incursion, where a freshly loaded window shows 0.
    QCOMPARE(h.form->param2, 1.0f);
    QCOMPARE(h.form->PicTo(0).picture(), h.form->PicFrom(0).image());
}

void RestartTest::restartTwiceKeepsOneLoop()
{
    Harness h;
    Ticker ticker;
    QPointer<QWidget> first;
    int restarts = 0;
    h.onPump([&] {
        // Each pump asserts depth 1: the second Restart replaces the first loop instead of nesting
        // inside it.
        QCOMPARE(h.runtime.depth(), 1);
        if (first.isNull() && restarts == 0) {
            first = &h.form->window();
            restarts = 1;
            h.type("7");
            h.click(h.form->Restart());
        } else if (restarts == 1 && first.isNull()) {
            restarts = 2;
            verifyDesignState(*h.form);
            h.runtime.requestEnd();
        }
    });
    h.click(h.form->Restart());
    h.runToEnd();
    QCOMPARE(restarts, 2);
}

void RestartTest::quitEndsAtOnce_data()
{
    // Setup is a list of steps separated by spaces; a "close" anywhere in it makes the close box
    // end the program instead of Quit, and is removed before the steps run.
    QTest::addColumn<QString>("setup");
    QTest::newRow("no handler running") << "";
    QTest::newRow("inside a logistic run") << "go";
    QTest::newRow("inside the Restart loop") << "restart";
    QTest::newRow("above three suspended runs") << "go go2 go1";
    QTest::newRow("close box inside a run") << "go close";
    QTest::newRow("close box with nothing running") << "close";
}

void RestartTest::quitEndsAtOnce()
{
    QFETCH(QString, setup);
    Harness h;
    Ticker ticker;
    h.type("3.9");
    QStringList steps = setup.split(' ', Qt::SkipEmptyParts);
    const bool byCloseBox = steps.removeAll("close") > 0;
    int pumpsAfterQuit = 0;
    bool quitPressed = false;
    const auto quit = [&] {
        quitPressed = true;
        if (byCloseBox)
            h.form->window().close();
        else
            h.click(h.form->cmdQuit());
    };
    // Each pump takes one step, so every later press lands inside the run started by the one
    // before; once the steps are used up the next pump quits.
    h.onPump([&] {
        if (quitPressed) {
            ++pumpsAfterQuit;
            return;
        }
        if (steps.isEmpty()) {
            quit();
            return;
        }
        const QString step = steps.takeFirst();
        if (step == "go")
            h.click(h.form->cmdGo());
        else if (step == "go1")
            h.click(h.form->cmdGo1());
        else if (step == "go2")
            h.click(h.form->cmdGo2());
        else if (step == "restart")
            h.click(h.form->Restart());
    });
    // The first step is pressed from outside any handler; none of the rows starts with go1 or go2,
    // so anything other than "go" here is "restart".
    if (steps.isEmpty())
        quit();
    else if (steps.takeFirst() == "go")
        h.click(h.form->cmdGo());
    else
        h.click(h.form->Restart());
    h.runToEnd();
    QCOMPARE(h.endCode, 0);
    // No pump after Quit: the suspended runs beneath it never resume.
    QCOMPARE(pumpsAfterQuit, 0);
    QCOMPARE(h.runtime.depth(), 0);
    QVERIFY(h.errors.empty());
    // Nothing runs after the end, whatever is pressed.
    h.click(h.form->cmdGo1());
    QCoreApplication::processEvents();
    QCOMPARE(pumpsAfterQuit, 0);
}

void RestartTest::goPressesBeyondTheNestingLimitAreRefused()
{
    Harness h;
    h.type("4");
    int presses = 0;
    int deepest = 0;
    // Twenty presses past the limit, so refusals are counted over many attempts and not just one.
    constexpr int kPresses = forms::Runtime::kMaxNesting + 20;
    h.onPump([&] {
        deepest = std::max(deepest, h.runtime.depth());
        if (presses < kPresses) {
            ++presses;
            h.click(h.form->cmdGo2()); // each one a new run, nested in the last
        } else {
            // A refused press nests nothing, so the same pump goes on clicking; once the presses
            // are used up Restart is pressed, and the replaced observer ends the program at its
            // first pump.
            h.click(h.form->Restart()); // never refused
            h.runtime.setPumpObserver([&] { h.runtime.requestEnd(); });
        }
    });
    h.click(h.form->cmdGo2());
    h.runToEnd();
    QCOMPARE(deepest, forms::Runtime::kMaxNesting);
    // The first click plus kPresses clicks from the pumps makes kMaxNesting + 21 presses;
    // kMaxNesting of them run and each of the other 21 reports an error.
    QCOMPARE(h.errors.size(), std::size_t(kPresses + 1 - forms::Runtime::kMaxNesting));
    for (const numeric::RuntimeError& e : h.errors) {
        QCOMPARE(e.kind(), numeric::ErrorKind::OutOfStackSpace);
        const QString message = e.what();
        QVERIFY2(message.startsWith("Out of stack space: 256 runs are going on"), qPrintable(message));
        QVERIFY2(message.endsWith("Press Restart to stop them all."), qPrintable(message));
    }
}

void RestartTest::aReportIsModalForEverythingButEnding_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Return dismisses it and the run beneath goes on") << "Return";
    QTest::newRow("Quit closes it and ends the program") << "Quit";
    QTest::newRow("the close box closes it and ends the program") << "close box";
}

// A press that fails inside a logistic run opens a report. While it is open
// the other buttons start nothing; Quit and the close box still end it all.
void RestartTest::aReportIsModalForEverythingButEnding()
{
    QFETCH(QString, answer);
    // Shown turns reports into real message boxes, which the timer below has to answer.
    Harness h(Harness::Reports::Shown);
    const QPointer<QWidget> window = &h.form->window();
    h.type("3.7");
    int pumps = 0;
    int pumpsAfterAnswer = 0;
    bool answered = false;
    h.onPump([&] {
        if (answered) {
            if (++pumpsAfterAnswer == 3)
                h.runtime.requestEnd();
        } else if (++pumps == 20) {
            h.type("abc");
            h.click(h.form->cmdGo1());
        }
    });
    QPointer<QMessageBox> report;
    QString message;
    int depthWhileOpen = -1;
    bool closedByTheAnswer = false;
    // While the report is open the pumps stop, so a timer polling every 5 ms finds the report and
    // acts on it.
    QTimer answerer;
    answerer.setInterval(5);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        // The timer returns at once when a report has already been handled or none is open yet, so
        // the answer is given once only.
        if (report || !(report = openReport()))
            return;
        message = report->text();
        depthWhileOpen = h.runtime.depth();
        // Both presses happen while the report is open, and neither may start anything.
        h.click(h.form->cmdGo2());
        h.click(h.form->Restart());
        answered = true;
        if (answer == "Return")
            QTest::keyClick(report, Qt::Key_Return);
        else if (answer == "Quit")
            h.click(h.form->cmdQuit());
        else
            h.form->window().close();
        // The answer must itself have closed the report; a report still open is rejected below so
        // that the test can end.
        closedByTheAnswer = report && !report->isVisible();
        if (!closedByTheAnswer && report)
            report->reject(); // a broken build would wait here for ever
    });
    answerer.start();
    h.click(h.form->cmdGo());
    h.runToEnd();

    QVERIFY2(message.startsWith("Type mismatch"), qPrintable(message));
    // Depth 2: the logistic run, plus the failed handler for the cmdGo1 press that opened the
    // report.
    QCOMPARE(depthWhileOpen, 2);
    QVERIFY(closedByTheAnswer);
    QVERIFY(report.isNull());
    QCOMPARE(h.endCode, 0);
    QCOMPARE(h.runtime.depth(), 0);
    // Neither the hyperincursion "Go" nor Restart ran.
    QCOMPARE(h.random.draws, 0);
    // The same window object is still in place, so Restart did not rebuild the form.
    QCOMPARE(window.data(), &h.form->window());
    // Once the report is dismissed the logistic run goes on; ended, it never does.
    QCOMPARE(pumpsAfterAnswer, answer == "Return" ? 3 : 0);
}

QTEST_MAIN(RestartTest)
#include "test_restart.moc"
