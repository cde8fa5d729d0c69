#include "form1.h"

#include "design.h"
#include "maps/logistic_rows.h"
#include "maps/pixel_pass.h"
#include "platform/formwindow.h"
#include "platform/picturebox.h"
#include "platform/random.h"
#include "platform/runtime.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using maps::Solution;
using platform::PictureBox;
using platform::Runtime;
using platform::Variant;

namespace {

maps::FixedMapper incursiveMapper(float a)
{
    return {[a](std::int16_t c) { return maps::incursiveChannel(a, c); },
            "the incursive map with a = " + maps::formatParameter(a)};
}

maps::FixedMapper hyperincursiveMapper(float a, Solution solution)
{
    return {[a, solution](std::int16_t c) { return maps::hyperincursiveChannel(a, solution, c); },
            std::string(solution == Solution::Lower ? "the lower" : "the upper")
                + " solution of the hyperincursive map with a = " + maps::formatParameter(a)};
}

} // namespace

Form1::Form1(Runtime& runtime)
    : Form1(runtime, Services{})
{
}

Form1::Form1(Runtime& runtime, Services services)
    : runtime_(runtime)
    , services_(std::move(services))
{
    if (!services_.random) {
        ownRandom_ = std::make_unique<platform::ClockSeededRandom>();
        services_.random = ownRandom_.get();
    }
    runtime_.setErrorHandler([this](const platform::RuntimeError& error) { reportError(error); });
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
    setMousePointer(platform::kHourglassPointer);
    pumpEvents();
    param2 = 1;
    const float a = parameterFromText();
    param = Variant::fromSingle(a);
    if (param.greaterThan(4))
        param = Variant::fromInteger(4);
    prepareTarget(PicTo(0));

    // The tables live on the heap: handlers nest hundreds deep, and each
    // level's stack frame should stay small.
    const auto logistic = std::make_unique<maps::LogisticRows>(param);
    do {
        runPass([this]() -> maps::PassBox& { return PicFrom(0); },
                [this]() -> maps::PassBox& { return PicTo(0); }, *logistic);
        PicFrom(0).setPicture(PicTo(0).image());
        cmdGo().setEnabled(false);
        setMousePointer(platform::kDefaultPointer);
        pumpEvents();
    } while (param2 != 0);
}

// ---- The incursive map, once.

void Form1::cmdGo1_Click()
{
    cmdGo2().setEnabled(true);
    cmdGo1().setEnabled(true);
    cmdGo().setEnabled(true);
    setMousePointer(platform::kHourglassPointer);
    pumpEvents();
    param2 = 1;
    const float a = parameterFromText();
    prepareTarget(PicTo(1));

    const auto incursive = std::make_unique<maps::FixedMapper>(incursiveMapper(a));
    runPass([this]() -> maps::PassBox& { return PicFrom(0); },
            [this]() -> maps::PassBox& { return PicTo(1); }, *incursive);

    cmdGo().setEnabled(true);
    setMousePointer(platform::kDefaultPointer);
    pumpEvents();
}

// ---- The hyperincursive map with a solution drawn at random per iteration,
//      and its reconstruction by the incursive map.

void Form1::cmdGo2_Click()
{
    cmdGo2().setEnabled(true);
    cmdGo1().setEnabled(true);
    cmdGo().setEnabled(true);
    setMousePointer(platform::kHourglassPointer);
    param2 = 1;
    float a = parameterFromText();
    if (!(a >= 4))
        a = 4;
    prepareTarget(PicTo(2));
    prepareTarget(PicTo(3));

    const auto lower = std::make_unique<maps::FixedMapper>(hyperincursiveMapper(a, Solution::Lower));
    const auto upper = std::make_unique<maps::FixedMapper>(hyperincursiveMapper(a, Solution::Upper));
    const auto reconstruction = std::make_unique<maps::FixedMapper>(incursiveMapper(a));
    Variant choice;
    do {
        services_.random->reseedFromClock();
        const float r = platform::toSingle(services_.random->next());
        choice = Variant::fromInteger(r < platform::toSingle(0.5) ? 1 : 0);
        runPass([this]() -> maps::PassBox& { return PicFrom(0); },
                [this]() -> maps::PassBox& { return PicTo(2); }, choice.equals(1) ? *lower : *upper);
        runPass([this]() -> maps::PassBox& { return PicTo(2); },
                [this]() -> maps::PassBox& { return PicTo(3); }, *reconstruction);
        cmdGo2().setEnabled(true);
        setMousePointer(platform::kDefaultPointer);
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
    Unload();
    param2 = 0;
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
    target.setAutoRedraw(true);
    target.setOuterWidth(PicFrom(0).outerWidth());
    target.setOuterHeight(PicFrom(0).outerHeight());
    target.setScaleMode(PictureBox::kScalePixels);
    PicFrom(0).setScaleMode(PictureBox::kScalePixels);
}

float Form1::parameterFromText()
{
    try {
        return platform::textToSingle(txtBrightness().text().toStdString());
    } catch (const platform::RuntimeError& error) {
        const bool tooLarge = error.kind() == platform::ErrorKind::Overflow;
        throw platform::RuntimeError(error.kind(), "the bifurcation parameter " + error.detail()
                                                       + (tooLarge ? " is beyond the single-precision range"
                                                                   : " is not a number"));
    }
}

void Form1::runPass(const maps::BoxLookup& source, const maps::BoxLookup& target, maps::RowMapper& mapper)
{
    platform::PassPump rows(runtime_);
    maps::runPass(source, target, mapper, rows);
}

void Form1::pumpEvents()
{
    runtime_.pumpEvents();
}

void Form1::reportError(const platform::RuntimeError& error)
{
    if (isLoaded())
        setMousePointer(platform::kDefaultPointer);
    if (services_.report) {
        services_.report(error);
        return;
    }
    QMessageBox::critical(isLoaded() ? window_.get() : nullptr, QStringLiteral("Corvane"),
                          QString::fromStdString(error.what()));
}

// ---- The window and its controls.

void Form1::load()
{
    window_ = std::make_unique<platform::FormWindow>(window::kForm1Design);
    window_->onCloseRequested = [this] { runtime_.requestEnd(); };
    const auto wire = [this](QPushButton& button, void (Form1::*handler)(), Runtime::PressKind kind) {
        QObject::connect(&button, &QPushButton::clicked, &button,
                         [this, handler, kind] { runtime_.press([this, handler] { (this->*handler)(); }, kind); });
    };
    wire(cmdGo(), &Form1::cmdGo_Click, Runtime::PressKind::Nested);
    wire(cmdGo1(), &Form1::cmdGo1_Click, Runtime::PressKind::Nested);
    wire(cmdGo2(), &Form1::cmdGo2_Click, Runtime::PressKind::Nested);
    wire(cmdQuit(), &Form1::cmdQuit_Click, Runtime::PressKind::Final);
    wire(Restart(), &Form1::Restart_Click, Runtime::PressKind::Restart);
}

platform::FormWindow& Form1::window()
{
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
