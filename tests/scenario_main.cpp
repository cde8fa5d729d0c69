// A child process for the tests that need the program's real end: it runs
// one scenario against the real window and runtime, with the real terminate
// path, and the parent test checks its exit status and what it printed.

#include "resident_memory.h"

#include "numeric/errors.h"
#include "forms/formwindow.h"
#include "forms/picturebox.h"
#include "forms/runtime.h"
#include "window/form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Any pump after the end was asked for means a handler went on.
[[noreturn]] void pumpedAfterEnd()
{
    // Exits with status 3 through std::_Exit, which runs no destructors or atexit handlers, so
    // nothing further in the window can pump, and the parent sees a status distinct from the 2, 4
    // and 5 used below.
    std::fprintf(stderr, "a handler pumped after the end was asked for\n");
    std::_Exit(3);
}

} // namespace

// Reads the scenario and, for stress, the number of Restart presses. It returns 2 on bad
// arguments, otherwise whatever the event loop returns once the form's end stops it.
int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane_scenarios SCENARIO, or corvane_scenarios stress RESTARTS\n");
        return 2;
    }
    const std::string scenario = argv[1];
    // std::atoi gives 0 for text that is no number, so a stress run with an unreadable count is
    // refused by the check below.
    const int stressRestarts = argc > 2 ? std::atoi(argv[2]) : 0;
    if (scenario == "stress" && stressRestarts < 1) {
        std::fprintf(stderr, "stress needs the number of Restart presses\n");
        return 2;
    }
    QApplication app(argc, argv);
    // With this off, closing the last window does not end the event loop by itself, so the
    // close-box scenarios end only through the form's own handling of the close.
    QApplication::setQuitOnLastWindowClosed(false);
    // Paced as the program is: the runs end from inside the same waiting
    // pumps a person's runs are in.
    forms::PaceForTheEye pace;
    forms::Runtime runtime(pace);
    int refused = 0;
    // Errors of kind OutOfStackSpace are counted as refused presses, which stress reports. Any
    // other error is printed with the prefix "error:", and the parent test fails on that prefix.
    Form1 form(runtime, Form1::Services{[&](const numeric::RuntimeError& e) {
                                            if (e.kind() == numeric::ErrorKind::OutOfStackSpace)
                                                ++refused;
                                            else
                                                std::fprintf(stderr, "error: %s\n", e.what());
                                        },
                                        nullptr});
    form.Show();
    // Gives the runs a parameter to read; stress refills the box after its Restarts have emptied
    // it.
    form.txtBrightness().setText("3.7");

    // Set before the click or close, so any pump that happens while the end is carried out already
    // finds it true.
    bool endAsked = false;
    const auto quit = [&] {
        endAsked = true;
        form.cmdQuit().click();
    };
    const auto closeBox = [&] {
        endAsked = true;
        form.window().close();
    };
    int pumps = 0;
    int restarts = 0;
    int goPresses = 0;
    long rssAfterFirstRestart = 0;
    long rssAfterAllRestarts = 0;

    if (scenario == "quit-idle") {
        QTimer::singleShot(0, quit);
    } else if (scenario == "close-idle") {
        QTimer::singleShot(0, closeBox);
    } else if (scenario == "quit-in-run" || scenario == "close-in-run") {
        runtime.setPumpObserver([&] {
            if (endAsked)
                pumpedAfterEnd();
            // The 50th pump falls inside the Go run, so the end is asked for from within a running
            // handler.
            if (++pumps == 50)
                scenario == "quit-in-run" ? quit() : closeBox();
        });
        QTimer::singleShot(0, [&] { form.cmdGo().click(); });
    } else if (scenario == "quit-in-restart-loop" || scenario == "close-in-restart-loop") {
        runtime.setPumpObserver([&] {
            if (endAsked)
                pumpedAfterEnd();
            // The first pump of the Restart loop asks for the end, so any further pump is a
            // failure.
            scenario == "quit-in-restart-loop" ? quit() : closeBox();
        });
        QTimer::singleShot(0, [&] { form.Restart().click(); });
    } else if (scenario == "quit-above-suspended-runs") {
        runtime.setPumpObserver([&] {
            if (endAsked)
                pumpedAfterEnd();
            // Pumps 20, 40 and 60 press Go2, Go1 and Go from inside the running handlers. By pump
            // 80 the first Go and three nested ones make depth 4, and Quit is pressed above all of
            // them.
            switch (++pumps) {
            case 20: form.cmdGo2().click(); break;
            case 40: form.cmdGo1().click(); break;
            case 60: form.cmdGo().click(); break;
            case 80:
                if (runtime.depth() != 4) {
                    std::fprintf(stderr, "expected 4 nested handlers, found %d\n", runtime.depth());
                    std::_Exit(4);
                }
                quit();
                break;
            }
        });
        QTimer::singleShot(0, [&] { form.cmdGo().click(); });
    } else if (scenario == "stress") {
        // Restarts in a row, then Go presses nested far beyond the limit,
        // then Quit.
        constexpr int kGoPresses = 300;
        runtime.setPumpObserver([&] {
            if (endAsked)
                pumpedAfterEnd();
            // While Restarts are still being pressed, a depth above 1 means a Restart left a
            // handler on the stack.
            if (runtime.depth() > 1 && restarts < stressRestarts) {
                std::fprintf(stderr, "Restart left %d handlers on the stack\n", runtime.depth());
                std::_Exit(5);
            }
            // The phases run in order. First come stressRestarts Restart presses. Then one more
            // Restart follows the second memory reading, and the kGoPresses presses of Go2 nest on
            // that one. Last come the report and Quit.
            if (restarts < stressRestarts) {
                if (++restarts == 1)
                    rssAfterFirstRestart = testing_support::residentKiB();
                form.Restart().click();
            } else if (rssAfterAllRestarts == 0) {
                rssAfterAllRestarts = testing_support::residentKiB();
                form.Restart().click();
            } else if (goPresses < kGoPresses) {
                if (goPresses++ == 0)
                    form.txtBrightness().setText("4"); // Restart emptied the box
                form.cmdGo2().click();
            } else {
                // Each line is a key followed by a number, the form the parent's figures() parses.
                std::printf("rss-after-first-restart-kb %ld\n", rssAfterFirstRestart);
                std::printf("rss-after-all-restarts-kb %ld\n", rssAfterAllRestarts);
                std::printf("deepest %d\n", runtime.depth());
                std::printf("refused %d\n", refused);
                std::printf("go-presses %d\n", kGoPresses);
                std::printf("nesting-limit %d\n", forms::Runtime::kMaxNesting);
                std::fflush(stdout);
                quit();
            }
        });
        QTimer::singleShot(0, [&] { form.Restart().click(); });
    } else {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    return app.exec();
}
