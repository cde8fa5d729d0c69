#pragma once

// What the window tests share: a window with its runtime, errors collected
// instead of shown, a scripted generator, and an end that returns control to
// the test instead of leaving the event loop.

#include "maps/channel_maps.h"
#include "maps/colour.h"
#include "numeric/errors.h"
#include "forms/formwindow.h"
#include "forms/picturebox.h"
#include "numeric/random.h"
#include "forms/runtime.h"
#include "window/form1.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

// Processes events until `done` holds. No deadline here: a test whose
// condition never comes is ended by ctest's TIMEOUT, which gives a slow or
// busy machine all the time it needs.
template <typename Condition>
void processEventsUntil(Condition done)
{
    while (!done())
        QTest::qWait(10);
}

class ScriptedRandom final : public numeric::RandomSource {
public:
    std::deque<float> values;
    int reseeds = 0;
    int draws = 0;
    int drawsBeforeReseed = 0; // draws not preceded by a fresh reseed

    void reseedFromClock() override
    {
        ++reseeds;
        seededSinceDraw_ = true;
    }
    float next() override
    {
        ++draws;
        if (!seededSinceDraw_)
            ++drawsBeforeReseed;
        seededSinceDraw_ = false;
        if (values.empty())
            return 0.25f;
        const float v = values.front();
        values.pop_front();
        return v;
    }

private:
    bool seededSinceDraw_ = false;
};

struct Harness {
    // Errors are collected in `errors`, or shown as the program shows them.
    enum class Reports { Collected, Shown };

    forms::Unpaced unpaced;
    forms::Runtime runtime;
    ScriptedRandom random;
    std::vector<numeric::RuntimeError> errors;
    bool ended = false;
    int endCode = -1;
    std::unique_ptr<Form1> form;

    // Unpaced unless a test brings a pace: the suite does not wait for the eye.
    explicit Harness(Reports reports = Reports::Collected, forms::Pace* pace = nullptr)
        : runtime(pace ? *pace : unpaced)
    {
        runtime.setTerminate([this](int code) {
            ended = true;
            endCode = code;
        });
        Form1::Services services{{}, &random};
        if (reports == Reports::Collected)
            services.report = [this](const numeric::RuntimeError& e) { errors.push_back(e); };
        form = std::make_unique<Form1>(runtime, std::move(services));
        form->Show();
    }

    // Calls `step` at the start of every event pump of the handlers.
    void onPump(std::function<void()> step) { runtime.setPumpObserver(std::move(step)); }

    void type(const QString& text) { form->txtBrightness().setText(text); }

    void click(QPushButton& button) { QTest::mouseClick(&button, Qt::LeftButton); }

    // Lets queued presses run until no handler is running any more.
    void settle()
    {
        QCoreApplication::processEvents();
        processEventsUntil([this] { return runtime.depth() == 0; });
    }

    // Lets the handlers run until one of them ends the program.
    void runToEnd()
    {
        processEventsUntil([this] { return ended; });
    }
};

// The part of a picture that a box of the given inner size shows.
inline QImage visiblePart(const QImage& picture, int width, int height)
{
    QImage area(width, height, QImage::Format_RGB32);
    area.fill(forms::PictureBox::kBackground);
    for (int y = 0; y < std::min(height, picture.height()); ++y)
        for (int x = 0; x < std::min(width, picture.width()); ++x)
            area.setPixel(x, y, picture.pixel(x, y));
    return area;
}

// Applies a channel map to every channel of every pixel, one at a time.
template <typename Map>
QImage mapped(const QImage& source, Map map)
{
    QImage out(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const maps::Channels c = maps::splitColour(maps::colourFromRgb32(source.pixel(x, y)));
            out.setPixel(x, y,
                         maps::rgb32FromColour(maps::packColour(map(c.red).value, map(c.green).value,
                                                                map(c.blue).value)));
        }
    return out;
}

inline QImage builtIn(const char* name)
{
    return QImage(QString(":/pictures/%1").arg(name)).convertToFormat(QImage::Format_RGB32);
}

// What a pass reads from PicFrom(0) while it shows its built-in picture.
inline QImage sourceVisible(Form1& form)
{
    return visiblePart(builtIn("source-400x308.bmp"), form.PicFrom(0).innerWidthPixels(),
                       form.PicFrom(0).innerHeightPixels());
}

} // namespace testing_support
