/*
 * Runs the main window. It loads the window from its design on first use and routes each button
 * press through the runtime to a handler. Each Go handler reads a from the text box, prepares its
 * target boxes and runs pixel passes from a source box through a mapper. The logistic and
 * hyperincursive handlers repeat while param2 is nonzero, and only Restart_Click sets it to 0.
 * Restart_Click discards and rebuilds the window. Run-time errors reach reportError through the
 * handler registered with the runtime, and the destructor removes that handler.
 */
#include "form1.h"

#include "design.h"
#include "maps/logistic_rows.h"
#include "maps/pixel_pass.h"
#include "forms/formwindow.h"
#include "forms/picturebox.h"
#include "numeric/random.h"
#include "forms/runtime.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using maps::Solution;
using forms::PictureBox;
using forms::Runtime;
using numeric::Variant;

namespace {

// Only a negative a can fail: a x + 1 can then be 0 or near it.
maps::FixedMapper incursiveMapper(float a)
{
    // The lambda captures a by value, so the mapper outlives this call. The second string names
    // the map, and the third suggests a remedy.
    return {[a](std::int16_t c) { return maps::incursiveChannel(a, c); },
            "the incursive map with a = " + numeric::formatNumber(a),
            "A negative a can do this; try an a of 0 or more."};
}

maps::FixedMapper hyperincursiveMapper(float a, Solution solution)
{
    // Only the chosen solution and a differ between the two mappers, and the description says
    // which solution is used.
    return {[a, solution](std::int16_t c) { return maps::hyperincursiveChannel(a, solution, c); },
            std::string(solution == Solution::Lower ? "the lower" : "the upper")
                + " solution of the hyperincursive map with a = " + numeric::formatNumber(a)};
}

} // namespace

// An empty Services gives the defaults: a clock-seeded generator and a message box for errors.
Form1::Form1(Runtime& runtime)
    : Form1(runtime, Services{})
{
}

Form1::Form1(Runtime& runtime, Services services)
    : runtime_(runtime)
    , services_(std::move(services))
{
    // With no generator supplied, Form1 owns one and points services_.random at it, so
    // services_.random is never null after construction.
    if (!services_.random) {
        ownRandom_ = std::make_unique<numeric::ClockSeededRandom>();
        services_.random = ownRandom_.get();
    }
    // The handler captures this, which is why the destructor clears it before Form1 is gone.
    runtime_.setErrorHandler([this](const numeric::RuntimeError& error) { reportError(error); });
}

Form1::~Form1()
{
    runtime_.setErrorHandler({});
}

// ---- The logistic map, iterated: each result is the next source.

void Form1::cmdGo_Click()
{
    cmdGo().setEnabled(true);
    cmdGo1().setEnabled(true);
    cmdGo2().setEnabled(true);
    // Pumping right after the pointer change lets the hourglass show before the long work starts.
    setMousePointer(forms::kHourglassPointer);
    pumpEvents();
    param2 = 1;
    // A bad text throws here, before any box is touched. Text of 4.5 gives a param of 4, while 3.7
    // is kept as typed.
    const float a = parameterFromText();
    param = Variant::fromSingle(a);
    if (param.greaterThan(4))
        param = Variant::fromInteger(4);
    prepareTarget(PicTo(0));

    // The tables live on the heap: handlers nest hundreds deep, and each
    // level's stack frame should stay small.
    const auto logistic = std::make_unique<maps::LogisticRows>(param);
    do {
        // Boxes are passed as lookups, not references, so each use reaches the box in the current
        // window. A pumped Restart press can unload the window, and a held reference would then
        // outlive its control.
        runPass([this]() -> maps::PassBox& { return PicFrom(0); },
                [this]() -> maps::PassBox& { return PicTo(0); }, *logistic);
        // Copying the result into the source makes the next pass iterate the map on it. A later
        // cmdGo1 pass also starts from this iterated picture.
        PicFrom(0).setPicture(PicTo(0).image());
        cmdGo().setEnabled(false);
        setMousePointer(forms::kDefaultPointer);
        pumpEvents();
    } while (param2 != 0);
}

// ---- The incursive map, once.

void Form1::cmdGo1_Click()
{
    cmdGo2().setEnabled(true);
    cmdGo1().setEnabled(true);
    cmdGo().setEnabled(true);
    setMousePointer(forms::kHourglassPointer);
    // Unlike the other two handlers, this one maps once and does not loop on param2.
    pumpEvents();
    param2 = 1;
    const float a = parameterFromText();
    prepareTarget(PicTo(1));

    const auto incursive = std::make_unique<maps::FixedMapper>(incursiveMapper(a));
    runPass([this]() -> maps::PassBox& { return PicFrom(0); },
            [this]() -> maps::PassBox& { return PicTo(1); }, *incursive);

    cmdGo().setEnabled(true);
    setMousePointer(forms::kDefaultPointer);
    pumpEvents();
}

// ---- The hyperincursive map with a solution drawn at random per iteration,
//      and its reconstruction by the incursive map.

void Form1::cmdGo2_Click()
{
    cmdGo2().setEnabled(true);
    cmdGo1().setEnabled(true);
    cmdGo().setEnabled(true);
    setMousePointer(forms::kHourglassPointer);
    param2 = 1;
    float a = parameterFromText();
    // The negated test also catches NaN. For example, 3.7 becomes 4 while 5 stays 5.
    if (!(a >= 4))
        a = 4;
    prepareTarget(PicTo(2));
    prepareTarget(PicTo(3));

    // The three mappers are built once and reused by every iteration.
    const auto lower = std::make_unique<maps::FixedMapper>(hyperincursiveMapper(a, Solution::Lower));
    const auto upper = std::make_unique<maps::FixedMapper>(hyperincursiveMapper(a, Solution::Upper));
    const auto reconstruction = std::make_unique<maps::FixedMapper>(incursiveMapper(a));
    Variant choice;
    do {
        // The generator is reseeded from the clock before every draw. A draw below 0.5 picks the
        // lower solution, and any other draw picks the upper.
        services_.random->reseedFromClock();
        const float r = numeric::toSingle(services_.random->next());
        choice = Variant::fromInteger(r < numeric::toSingle(0.5) ? 1 : 0);
        runPass([this]() -> maps::PassBox& { return PicFrom(0); },
                [this]() -> maps::PassBox& { return PicTo(2); }, choice.equals(1) ? *lower : *upper);
        // The reconstruction reads the hyperincursive result just drawn. PicFrom(0) is never
        // changed here, so every iteration starts from the same source.
        runPass([this]() -> maps::PassBox& { return PicTo(2); },
                [this]() -> maps::PassBox& { return PicTo(3); }, *reconstruction);
        cmdGo2().setEnabled(true);
        setMousePointer(forms::kDefaultPointer);
        pumpEvents();
    } while (param2 != 0);
}

// ---- Quit and Restart.

void Form1::cmdQuit_Click()
{
    runtime_.endProgram();
}

void Form1::Restart_Click()
{
    // Unload drops pending presses and destroys every control and drawing. Setting param2 to 0
    // then ends any Go loop this press is nested in once control returns to it.
    Unload();
    param2 = 0;
    // Reaching these buttons reloads the window hidden from its design, and Show then displays it.
    cmdGo().setEnabled(true);
    cmdGo1().setEnabled(true);
    cmdGo2().setEnabled(true);
    cmdQuit().setEnabled(true);
    Show();
    // Keeps showing the source picture in the logistic map's box for as long
    // as the program lives, but only wakes when there is an event to handle:
    // between events the picture cannot have changed.
    for (;;) {
        PicTo(0).setPicture(PicFrom(0).image());
        runtime_.waitForEventsAndPump();
    }
}

// ---- What the handlers share.

void Form1::prepareTarget(PictureBox& target)
{
    // Gives the target the same outer size as PicFrom(0), with both boxes measured in pixels.
    target.setAutoRedraw(true);
    target.setOuterWidth(PicFrom(0).outerWidth());
    target.setOuterHeight(PicFrom(0).outerHeight());
    target.setScaleMode(PictureBox::kScalePixels);
    PicFrom(0).setScaleMode(PictureBox::kScalePixels);
}

float Form1::parameterFromText()
{
    const QString text = txtBrightness().text();
    try {
        // A failure is rethrown with the same kind but with a message written for the user.
        return numeric::textToSingle(text.toStdString());
    } catch (const numeric::RuntimeError& error) {
        throw numeric::RuntimeError(error.kind(), parameterProblem(error, text));
    }
}

// What was wrong with the parameter text, and what would do. The error's
// detail is the text quoted, cut when long.
std::string Form1::parameterProblem(const numeric::RuntimeError& error, const QString& text)
{
    const std::string typed = "the bifurcation parameter " + error.detail();
    // An overflow is reported by the sign of the text, so "-1e40" gets the "below" message.
    if (error.kind() == numeric::ErrorKind::Overflow)
        return text.trimmed().startsWith('-')
            ? typed + " is below about -3.4e38, the lowest number it can hold. Type a number such as 3.7."
            : typed + " is larger than about 3.4e38, the largest number it can hold. Type a smaller number, "
                      "such as 3.7.";
    // Blank text gets its own message without the quoted detail, and any other failure, such as
    // "abc", is reported as not a number.
    if (text.trimmed().isEmpty())
        return "the bifurcation parameter is empty. Type a number such as 3.7, with a dot.";
    return typed + " is not a number. Type a number such as 3.7, with a dot.";
}

void Form1::runPass(const maps::BoxLookup& source, const maps::BoxLookup& target, maps::RowMapper& mapper)
{
    // The pump is made for this pass alone and lets its rows go at the runtime's pace.
    forms::PassPump rows(runtime_);
    maps::runPass(source, target, mapper, rows);
}

void Form1::pumpEvents()
{
    runtime_.pumpEvents();
}

void Form1::reportError(const numeric::RuntimeError& error)
{
    // The check is needed because setMousePointer goes through window(), which would load the
    // window just to reset the pointer.
    if (isLoaded())
        setMousePointer(forms::kDefaultPointer);
    // A supplied report replaces the message box entirely.
    if (services_.report) {
        services_.report(error);
        return;
    }
    QMessageBox report(QMessageBox::Critical, QStringLiteral("Corvane"), QString::fromStdString(error.what()),
                       QMessageBox::Ok, isLoaded() ? window_.get() : nullptr);
    report.setDefaultButton(QMessageBox::Ok);
    runtime_.showReport(report);
}

// ---- The window and its controls.

void Form1::load()
{
    window_ = std::make_unique<forms::FormWindow>(window::kForm1Design);
    // Closing the window asks the runtime to end instead of unloading the form.
    window_->onCloseRequested = [this] { runtime_.requestEnd(); };
    const auto wire = [this](QPushButton& button, void (Form1::*handler)(), Runtime::PressKind kind) {
        // Using the button as the context ties the connection to the button's life. Each press
        // goes through the runtime with its kind: Nested for the Go buttons, Final for Quit and
        // Restart for Restart.
        QObject::connect(&button, &QPushButton::clicked, &button,
                         [this, handler, kind] { runtime_.press([this, handler] { (this->*handler)(); }, kind); });
    };
    wire(cmdGo(), &Form1::cmdGo_Click, Runtime::PressKind::Nested);
    wire(cmdGo1(), &Form1::cmdGo1_Click, Runtime::PressKind::Nested);
    wire(cmdGo2(), &Form1::cmdGo2_Click, Runtime::PressKind::Nested);
    wire(cmdQuit(), &Form1::cmdQuit_Click, Runtime::PressKind::Final);
    wire(Restart(), &Form1::Restart_Click, Runtime::PressKind::Restart);
}

forms::FormWindow& Form1::window()
{
    // Loading on demand is why any control accessor rebuilds the window after Unload.
    if (!window_)
        load();
    return *window_;
}

void Form1::Show()
{
    window().showAsDesigned();
}

void Form1::Unload()
{
    // This returns at once when the window is not loaded. Otherwise pending presses are dropped
    // before the controls they target are destroyed.
    if (!window_)
        return;
    runtime_.discardPendingPresses();
    window_->hide();
    window_.reset();
}

void Form1::setMousePointer(std::int16_t code)
{
    window().setMousePointer(code);
}

std::int16_t Form1::mousePointer()
{
    return window().mousePointer();
}

// Each accessor finds its control by the name and index in the design table; for example, PicTo(2)
// is the box that starts with the hyperincursion picture.
PictureBox& Form1::PicFrom(int index) { return window().pictureBox("PicFrom", index); }
PictureBox& Form1::PicTo(int index) { return window().pictureBox("PicTo", index); }
QLabel& Form1::Label1() { return window().label("Label1"); }
QLabel& Form1::Label2(int index) { return window().label("Label2", index); }
QLineEdit& Form1::txtBrightness() { return window().textBox("txtBrightness"); }
QPushButton& Form1::cmdGo() { return window().button("cmdGo"); }
QPushButton& Form1::cmdGo1() { return window().button("cmdGo1"); }
QPushButton& Form1::cmdGo2() { return window().button("cmdGo2"); }
QPushButton& Form1::cmdQuit() { return window().button("cmdQuit"); }
QPushButton& Form1::Restart() { return window().button("Restart"); }
