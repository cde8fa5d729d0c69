// The window on the offscreen platform, driven by a seeded monkey: presses of
// the five buttons and texts typed into the parameter box, most of them made
// from inside the event pumps of running handlers (so handlers nest, up to and
// beyond the runtime's limit), then "Quit". The program ends the way it always
// does, through the runtime's terminate path (QCoreApplication::exit(0)), so
// main returns app.exec(). Exit status 0 means: Quit ended it after every
// action, and every error reported was one that the presses can meet.
//
//   monkey_child --seed N --actions N      (QT_QPA_PLATFORM=offscreen)

#include "numeric/errors.h"
#include "numeric/random.h"
#include "forms/runtime.h"
#include "window/form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using numeric::ErrorKind;
using forms::Runtime;

namespace {

// The same on every machine, so a seed replays.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : bits_(seed) {}
    std::uint64_t next() { return bits_.next(); }
    int below(int n) { return int(next() % std::uint64_t(n)); }
    bool permille(int p) { return below(1000) < p; }

private:
    numeric::SplitMix64 bits_;
};

// The hyperincursion run's solution choice, replayable from the seed instead
// of following the clock.
class SeededRandom final : public numeric::RandomSource {
public:
    explicit SeededRandom(std::uint64_t seed) : dice_(seed ^ 0x5eed) {}
    void reseedFromClock() override { dice_.next(); }
    float next() override { return float(dice_.next() >> 40) * 0x1p-24f; }

private:
    Dice dice_;
};

enum Button { Go, Go1, Go2, RestartButton, Quit, ButtonCount };
constexpr std::array<const char*, ButtonCount> kButtonNames{"cmdGo", "cmdGo1", "cmdGo2", "Restart", "cmdQuit"};

// What a report of each kind ends by telling the user to do.
std::vector<std::string_view> adviceFor(ErrorKind kind)
{
    constexpr std::string_view kTypeANumber = "Type a number such as 3.7, with a dot.";
    constexpr std::string_view kSmallerNumber = "Type a smaller number, such as 3.7.";
    constexpr std::string_view kAnyNumber = "Type a number such as 3.7.";
    constexpr std::string_view kLogistic = "Try an a of -512 or more; from 0 to 4 it shows transitions, "
                                           "oscillations and chaos.";
    constexpr std::string_view kIncursive = "A negative a can do this; try an a of 0 or more.";
    switch (kind) {
    case ErrorKind::TypeMismatch:
        return {kTypeANumber};
    case ErrorKind::Overflow:
        return {kSmallerNumber, kAnyNumber, kLogistic, kIncursive};
    case ErrorKind::DivisionByZero:
    case ErrorKind::InvalidOperation:
        return {kIncursive};
    case ErrorKind::OutOfStackSpace:
        return {"Press Restart to stop them all."};
    }
    return {};
}

class Monkey final : public QObject {
public:
    Monkey(Form1& form, Runtime& runtime, std::uint64_t seed, int actions)
        : form_(form), runtime_(runtime), dice_(seed), seed_(seed), target_(actions)
    {
    }

    // Form1::Services::report: every error must be one that the presses can
    // meet. A "Go" refuses a parameter that is not a number (type mismatch) or
    // lies beyond the single range (overflow); the logistic map overflows 16
    // bits for an a below -512, the incursive map for a negative a, which can
    // also make it divide by zero; a press too deep is refused (out of stack
    // space). No parameter a handler hands on makes a map undefined (the
    // hyperincursive map gets an a of at least 4), so an invalid operation is
    // never one of them. Every report names its kind first and ends by saying
    // what to do.
    void report(const numeric::RuntimeError& error)
    {
        const int k = int(error.kind());
        const std::vector<std::string_view> advice = adviceFor(error.kind());
        ++errors_[std::size_t(k)];
        const std::string_view message = error.what();
        if (!message.starts_with(std::string(numeric::errorName(error.kind())) + ": "))
            violation("a report that does not start with its kind: %s", error.what());
        if (std::none_of(advice.begin(), advice.end(), [&](std::string_view a) { return message.ends_with(a); }))
            violation("a report that does not say what to do: %s", error.what());
        const bool aboutParameter = std::strstr(error.what(), "bifurcation parameter") != nullptr;
        switch (error.kind()) {
        case ErrorKind::TypeMismatch:
            if (!aboutParameter)
                violation("a type mismatch not about the parameter: %s", error.what());
            break;
        case ErrorKind::Overflow:
            break;
        case ErrorKind::DivisionByZero:
            if (aboutParameter)
                violation("a division by zero in reading the parameter: %s", error.what());
            break;
        case ErrorKind::InvalidOperation:
            violation("an invalid operation: %s", error.what());
            break;
        case ErrorKind::OutOfStackSpace:
            if (runtime_.depth() < Runtime::kMaxNesting)
                violation("out of stack space at depth %d: %s", runtime_.depth(), error.what());
            break;
        }
    }

    void start()
    {
        std::fprintf(stderr, "monkey: seed %llu, %d actions\n", static_cast<unsigned long long>(seed_), target_);
        clock_.start();
        runtime_.setPumpObserver([this] { onPump(); });
        // Acts when no handler runs (at the start, and after a handler ended);
        // inside a handler the pump observer acts.
        idle_.setInterval(0);
        QObject::connect(&idle_, &QTimer::timeout, this, [this] {
            if (runtime_.depth() == 0)
                step();
        });
        idle_.start();
    }

    int finish(int execStatus)
    {
        idle_.stop();
        runtime_.setPumpObserver({});
        static const char* kinds[] = {"TypeMismatch", "Overflow", "DivisionByZero", "InvalidOperation",
                                      "OutOfStackSpace"};
        std::fprintf(stderr, "monkey: seed %llu: %d actions in %.1f s, %lld pumps, deepest nesting %d; %d texts; presses:",
                     static_cast<unsigned long long>(seed_), done_, clock_.elapsed() / 1000.0, pumps_, deepest_, texts_);
        for (std::size_t b = 0; b < presses_.size(); ++b)
            std::fprintf(stderr, " %s %d", kButtonNames[b], presses_[b]);
        std::fprintf(stderr, " (%d inside a running handler's pump, %d by keyboard, %d posted)\n", pressesInPumps_,
                     keyboardPresses_, postedPresses_);
        std::fprintf(stderr, "monkey: errors reported:");
        for (std::size_t k = 0; k < errors_.size(); ++k)
            std::fprintf(stderr, " %s %d", kinds[k], errors_[k]);
        std::fprintf(stderr, "\n");
        if (violations_ > 0) {
            std::fprintf(stderr, "monkey: FAILED with %d violations (seed %llu)\n", violations_,
                         static_cast<unsigned long long>(seed_));
            return 3;
        }
        if (presses_[Quit] == 0 || done_ < target_) {
            std::fprintf(stderr, "monkey: FAILED: the program ended after %d of %d actions, without Quit (seed %llu)\n",
                         done_, target_, static_cast<unsigned long long>(seed_));
            return 4;
        }
        return execStatus;
    }

private:
    template <typename... Args>
    void violation(const char* format, Args... args)
    {
        ++violations_;
        std::fprintf(stderr, "monkey: VIOLATION at action %d (seed %llu): ", done_,
                     static_cast<unsigned long long>(seed_));
        std::fprintf(stderr, format, args...);
        std::fprintf(stderr, "\n");
    }

    void onPump()
    {
        ++pumps_;
        deepest_ = std::max(deepest_, runtime_.depth());
        if (runtime_.depth() > Runtime::kMaxNesting + 1)
            violation("handlers nested %d deep, beyond the limit", runtime_.depth());
        // Restart's loop sleeps until an event comes; make sure one does.
        QCoreApplication::postEvent(&wake_, new QEvent(QEvent::User));
        if (--pumpsUntilAction_ > 0)
            return;
        // Mostly every pump or every few, so handlers pile up; now and then a
        // pause long enough for a pass to finish, a map error to be met, or a
        // run to start its next iteration.
        const int pace = dice_.below(100);
        pumpsUntilAction_ = pace < 75 ? 1 + dice_.below(3) : pace < 97 ? 4 + dice_.below(40) : 100 + dice_.below(600);
        step();
    }

    void step()
    {
        if (done_ >= target_) {
            // The last action: Quit, once every posted click has been made;
            // pressed again only if a Restart queued ahead of it unloaded the
            // window and so threw the press away.
            if (postedPending_ == 0 && !quitPressedOn_) {
                quitPressedOn_ = &form_.cmdQuit();
                press(Quit, false);
            }
            return;
        }
        const int roll = dice_.below(100);
        if (roll < 62)
            pressSomeGo();
        else if (roll < 66)
            pressRestart();
        else
            typeText();
    }

    void pressSomeGo()
    {
        const Button button = Button(dice_.below(3));
        if (dice_.permille(15)) {
            // A burst of presses queued in one pump: each handler's first pump
            // starts the next one, so they nest until the runtime refuses.
            const int count = 1 + dice_.below(320);
            for (int i = 0; i < count && done_ < target_; ++i) {
                ++done_;
                press(i % 4 == 3 ? Button(dice_.below(3)) : button, false);
            }
            return;
        }
        ++done_;
        press(button, true);
    }

    void pressRestart()
    {
        ++done_;
        press(RestartButton, true);
    }

    QPushButton& buttonOf(Button b)
    {
        switch (b) {
        case Go: return form_.cmdGo();
        case Go1: return form_.cmdGo1();
        case Go2: return form_.cmdGo2();
        case RestartButton: return form_.Restart();
        default: return form_.cmdQuit();
        }
    }

    void press(Button b, bool anyWay)
    {
        ++presses_[b];
        if (runtime_.depth() > 0)
            ++pressesInPumps_;
        const int how = anyWay ? dice_.below(100) : 0;
        if (how < 80) {
            QTest::mouseClick(&buttonOf(b), Qt::LeftButton);
        } else if (how < 93) {
            ++keyboardPresses_;
            QTest::keyClick(&buttonOf(b), Qt::Key_Space);
        } else {
            // Clicked from inside the next event processing, like a click the
            // window system delivers during the pump.
            ++postedPresses_;
            ++postedPending_;
            QTimer::singleShot(0, this, [this, b] {
                --postedPending_;
                QTest::mouseClick(&buttonOf(b), Qt::LeftButton);
            });
        }
    }

    QString randomText()
    {
        static const QStringList fixed = {
            "", "abc", "1e39", "-513", "-1", "nan", "inf", "  3.7  ", "3,7", "3.7", "4", "4.5", "10", "2.5", "0",
            "-0", "1", "3.57", "1000000", "-2", "900", "5", "-0.5", "1e-45", "-1e-45", "3.4028235e38",
            "3.4028236e38", "-3.4028235e38", "0e99999999999999999999", "1e-99999999999999999999", ".5", "5.", "+2.5",
            "1e", "--1", "0x10", "\t3.7\t", "3 7", "3.7x", "-32769", "32768", "65535", "1e5", "-1e5", "1e-5",
            QString::fromUtf8("３.７"), QString::fromUtf8("٣٫٧"), QString::fromUtf8("3.7€"),
            QString::fromUtf8("ünïcödé"), QString::fromUtf8("😀"), QString::fromUtf8("\u00a03.7"),
            QString::fromUtf8("−1"), QString::fromUtf8("３"), QString::fromUtf8("四"), QString::fromUtf8("e\u0301"),
            QString(QChar(0)) + "3", QString("3") + QChar(0xfffd), QString(QChar(0xd800)) + "3",
        };
        switch (dice_.below(10)) {
        case 0: { // very long
            const int n = 100000;
            switch (dice_.below(4)) {
            case 0: return QString(n, '9');
            case 1: return "0." + QString(n, '3');
            case 2: return "1" + QString(n, '0') + "e-100000";
            default: {
                QString s;
                s.reserve(n + 1);
                for (int i = 0; i < n; ++i)
                    s += QChar('0' + dice_.below(10));
                s.insert(dice_.below(n), '.');
                return s;
            }
            }
        }
        case 1: { // a number written some way
            // One draw per statement: the order of a call's arguments is
            // unspecified, and a seed must replay with every compiler.
            const double mantissa = double(std::int64_t(dice_.next() >> 11) - (std::int64_t(1) << 52));
            const double v = mantissa / double(1 << dice_.below(30));
            const char format = "gef"[dice_.below(3)];
            const int precision = dice_.below(20);
            return QString::number(v, format, precision);
        }
        case 2: { // characters that might confuse a parser
            static const QString pool = QString::fromUtf8("0123456789.eE+- \t,xabn\u00e9\u4e2d\u0660\uff13\U0001F600");
            QString s;
            const int n = dice_.below(24);
            for (int i = 0; i < n; ++i)
                s += pool.at(dice_.below(int(pool.size())));
            return s;
        }
        case 3: { // a parameter in the maps' interesting range
            const double v = -6 + dice_.below(12000) / 1000.0;
            return QString::number(v, 'f', dice_.below(5));
        }
        default:
            return fixed.at(dice_.below(int(fixed.size())));
        }
    }

    // Typing, one key at a time, as a person would.
    void typeKeys(QLineEdit& box, const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            QString unit(text.at(i));
            if (text.at(i).isHighSurrogate() && i + 1 < text.size())
                unit += text.at(++i);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, unit);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, unit);
            QApplication::sendEvent(&box, &press);
            QApplication::sendEvent(&box, &release);
        }
    }

    void typeText()
    {
        ++done_;
        ++texts_;
        QLineEdit& box = form_.txtBrightness();
        const QString text = randomText();
        switch (dice_.below(10)) {
        case 0: // edit what is there
            QTest::keyClick(&box, Qt::Key_End);
            QTest::keyClick(&box, Qt::Key_Backspace);
            break;
        case 1: // undo
            QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
            break;
        case 2: // select all and type over it
        case 3:
            if (text.size() < 200) {
                QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
                typeKeys(box, text);
                break;
            }
            [[fallthrough]];
        default: // paste
            box.setText(text);
            break;
        }
    }

    Form1& form_;
    Runtime& runtime_;
    Dice dice_;
    const std::uint64_t seed_;
    const int target_;
    QTimer idle_;
    QObject wake_;
    QElapsedTimer clock_;

    int done_ = 0;
    int pumpsUntilAction_ = 1;
    long long pumps_ = 0;
    int deepest_ = 0;
    int texts_ = 0;
    int keyboardPresses_ = 0;
    int postedPresses_ = 0;
    int postedPending_ = 0;
    int pressesInPumps_ = 0;
    std::array<int, ButtonCount> presses_{};
    QPointer<QPushButton> quitPressedOn_;
    std::array<int, 5> errors_{};
    int violations_ = 0;
};

std::uint64_t argument(int argc, char** argv, const char* name, const char* environment, std::uint64_t fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::strtoull(argv[i + 1], nullptr, 0);
    if (const char* value = std::getenv(environment); value && *value)
        return std::strtoull(value, nullptr, 0);
    return fallback;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::uint64_t seed = argument(argc, argv, "--seed", "CORVANE_MONKEY_SEED", 20240611);
    const int actions = int(argument(argc, argv, "--actions", "CORVANE_MONKEY_ACTIONS", 5000));

    QApplication app(argc, argv);
    // As the program's own main: Restart unloads the only window.
    QApplication::setQuitOnLastWindowClosed(false);

    // Unpaced: thousands of presses, as fast as the handlers take them.
    forms::Unpaced pace;
    forms::Runtime runtime(pace);
    SeededRandom random(seed);
    Monkey* monkey = nullptr;
    Form1 form(runtime, Form1::Services{[&monkey](const numeric::RuntimeError& e) { monkey->report(e); }, &random});
    Monkey driver(form, runtime, seed, actions);
    monkey = &driver;
    form.Show();
    driver.start();
    return driver.finish(app.exec());
}
