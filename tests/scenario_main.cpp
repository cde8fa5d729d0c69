// A child process for the tests that need the program's real end: it runs
// one scenario against the real window and runtime, with the real terminate
// path, and the parent test checks its exit status and what it printed.

#include "platform/errors.h"
#include "platform/formwindow.h"
#include "platform/picturebox.h"
#include "platform/runtime.h"
#include "window/form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Any pump after the end was asked for means a handler went on.
[[noreturn]] void pumpedAfterEnd()
{
    std::fprintf(stderr, "a handler pumped after the end was asked for\n");
    std::_Exit(3);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane_scenarios SCENARIO\n");
        return 2;
    }
    const std::string scenario = argv[1];
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Paced as the program is: the runs end from inside the same waiting
    // pumps a person's runs are in.
    platform::PaceForTheEye pace;
    platform::Runtime runtime(pace);
    int refused = 0;
    Form1 form(runtime, Form1::Services{[&](const platform::RuntimeError& e) {
                                            if (e.kind() == platform::ErrorKind::OutOfStackSpace)
                                                ++refused;
                                            else
                                                std::fprintf(stderr, "error: %s\n", e.what());
                                        },
                                        nullptr});
    form.Show();
    form.txtBrightness().setText("3.7");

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
            if (++pumps == 50)
                scenario == "quit-in-run" ? quit() : closeBox();
        });
        QTimer::singleShot(0, [&] { form.cmdGo().click(); });
    } else if (scenario == "quit-in-restart-loop" || scenario == "close-in-restart-loop") {
        runtime.setPumpObserver([&] {
            if (endAsked)
                pumpedAfterEnd();
            scenario == "quit-in-restart-loop" ? quit() : closeBox();
        });
        QTimer::singleShot(0, [&] { form.Restart().click(); });
    } else if (scenario == "quit-above-suspended-runs") {
        runtime.setPumpObserver([&] {
            if (endAsked)
                pumpedAfterEnd();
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
        // 10,000 Restarts in a row, then Go presses nested far beyond the
        // limit, then Quit.
        constexpr int kRestarts = 10000;
        constexpr int kGoPresses = 300;
        runtime.setPumpObserver([&] {
            if (endAsked)
                pumpedAfterEnd();
            if (runtime.depth() > 1 && restarts < kRestarts) {
                std::fprintf(stderr, "Restart left %d handlers on the stack\n", runtime.depth());
                std::_Exit(5);
            }
            if (restarts < kRestarts) {
                if (++restarts == 1)
                    rssAfterFirstRestart = residentKilobytes();
                form.Restart().click();
            } else if (rssAfterAllRestarts == 0) {
                rssAfterAllRestarts = residentKilobytes();
                form.Restart().click();
            } else if (goPresses < kGoPresses) {
                if (goPresses++ == 0)
                    form.txtBrightness().setText("4"); // Restart emptied the box
                form.cmdGo2().click();
            } else {
                std::printf("rss-after-first-restart-kb %ld\n", rssAfterFirstRestart);
                std::printf("rss-after-all-restarts-kb %ld\n", rssAfterAllRestarts);
                std::printf("deepest %d\n", runtime.depth());
                std::printf("refused %d\n", refused);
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
