// The built program in a real X server. Every scenario starts its own Xvfb
// and a fresh program, works it only with X input events (xdotool: clicks at
// the controls' places, typed text, keys, the close box's WM_DELETE_WINDOW)
// and reads it only from the screen (xwd), comparing the picture boxes' inner
// areas pixel for pixel with what the maps library computes from the built-in
// pictures.

#include "x_session.h"

#include "tests/param_rows.h"

#include "maps/channel_maps.h"
#include "maps/colour.h"
#include "numeric/numeric.h"
#include "forms/twips.h"
#include "window/design.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using e2e::Clock;
using e2e::milliseconds;
using maps::ChannelOutcome;
using maps::Solution;
using testing_support::PrintTo;

// ---- Where the controls are: the window's design, twips to pixels of the
//      client area.

const forms::ControlDesign& control(std::string_view name, int index = -1)
{
    for (const forms::ControlDesign& c : window::kForm1Controls)
        if (c.name == name && c.index == index)
            return c;
    throw std::logic_error("no control " + std::string(name) + " in the design");
}

QRect designRect(std::string_view name, int index = -1)
{
    const forms::ControlDesign& c = control(name, index);
    using forms::twipsToPixels;
    return {twipsToPixels(c.left), twipsToPixels(c.top), twipsToPixels(c.width), twipsToPixels(c.height)};
}

// A picture box draws a sunken 2-pixel border; the maps walk what is inside.
constexpr int kBorder = 2;
// What a picture box shows where its picture does not reach.
constexpr QRgb kBoxBackground = 0xfff0f0f0u;

QRect innerArea(const QRect& outer)
{
    return outer.adjusted(kBorder, kBorder, -kBorder, -kBorder);
}

struct Box {
    const char* name;
    int index;
    QString label() const { return QString("%1(%2)").arg(name).arg(index); }
    QRect designInner() const { return innerArea(designRect(name, index)); }
    // A target box takes the source box's outer size when its "Go" runs.
    QRect preparedInner() const
    {
        QRect outer = designRect(name, index);
        outer.setSize(designRect("PicFrom", 0).size());
        return innerArea(outer);
    }
};

constexpr Box kSource{"PicFrom", 0};
constexpr Box kLogisticResult{"PicTo", 0};
constexpr Box kIncursionResult{"PicTo", 1};
constexpr Box kHyperincursionResult{"PicTo", 2};
constexpr Box kReconstruction{"PicTo", 3};
constexpr std::array<Box, 5> kBoxes{kSource, kLogisticResult, kIncursionResult, kHyperincursionResult,
                                    kReconstruction};

// ---- What the boxes should show.

// The box's built-in picture, from the file the design names.
QImage builtInPicture(const Box& box)
{
    const std::string_view resource = control(box.name, box.index).picture; // ":/pictures/..."
    const QString path = QString(CORVANE_ASSETS) + "/" + QString::fromUtf8(resource.substr(2));
    QImage picture(path);
    if (picture.isNull())
        throw std::runtime_error("cannot read " + path.toStdString());
    return picture.convertToFormat(QImage::Format_RGB32);
}

// A picture as a box of the given inner size shows it: from the top-left
// corner, cut at the edges, background where it does not reach.
QImage shownIn(const QImage& picture, QSize area)
{
    QImage shown(area, QImage::Format_RGB32);
    shown.fill(kBoxBackground);
    for (int y = 0; y < std::min(area.height(), picture.height()); ++y)
        for (int x = 0; x < std::min(area.width(), picture.width()); ++x)
            shown.setPixel(x, y, picture.pixel(x, y));
    return shown;
}

QImage designState(const Box& box)
{
    return shownIn(builtInPicture(box), box.designInner().size());
}

using ChannelMap = std::function<ChannelOutcome(std::int16_t)>;

// Every channel of every pixel through a channel map, the colour split and
// packed the way the program's colours are.
QImage mapped(const QImage& source, const ChannelMap& map)
{
    std::array<std::int16_t, 256> value{};
    for (int c = 0; c < 256; ++c) {
        const ChannelOutcome o = map(std::int16_t(c));
        if (o.failed())
            throw std::logic_error("the map fails at channel " + std::to_string(c));
        value[c] = o.value;
    }
    QImage out(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const maps::Channels ch = maps::splitColour(maps::colourFromRgb32(in[x]));
            to[x] = maps::rgb32FromColour(maps::packColour(value[ch.red], value[ch.green], value[ch.blue]));
        }
    }
    return out;
}


// Parameters reach the maps as the program reads them from the text box.
float parameter(const char* text)
{
    return numeric::textToSingle(text);
}

ChannelMap logistic(const char* text)
{
    const numeric::Variant a = numeric::Variant::fromSingle(parameter(text));
    return [a](std::int16_t c) { return maps::logisticChannel(a, c); };
}

ChannelMap incursive(const char* text)
{
    const float a = parameter(text);
    return [a](std::int16_t c) { return maps::incursiveChannel(a, c); };
}

ChannelMap hyperincursive(const char* text, Solution solution)
{
    const float a = parameter(text);
    return [a, solution](std::int16_t c) { return maps::hyperincursiveChannel(a, solution, c); };
}

// What the walked area of the source box holds before any run.
QImage sourceArea()
{
    return designState(kSource);
}

// ---- Comparing the screen with a picture.

struct Mismatch {
    int pixels = 0;
    QPoint first;
    QRgb expected = 0;
    QRgb shown = 0;

    explicit operator bool() const { return pixels != 0; }
    std::string describe() const
    {
        char text[160];
        std::snprintf(text, sizeof text, "%d pixels differ, the first at (%d, %d): expected #%06x, shown #%06x", pixels,
                      first.x(), first.y(), expected & 0xffffffu, shown & 0xffffffu);
        return text;
    }
};

Mismatch compare(const QImage& screen, const QRect& area, const QImage& expected)
{
    Mismatch m;
    if (expected.size() != area.size() || !screen.rect().contains(area)) {
        m.pixels = -1;
        return m;
    }
    for (int y = 0; y < area.height(); ++y) {
        const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const auto* got = reinterpret_cast<const QRgb*>(screen.constScanLine(area.top() + y)) + area.left();
        for (int x = 0; x < area.width(); ++x)
            if (((want[x] ^ got[x]) & 0xffffffu) != 0) {
                if (m.pixels++ == 0) {
                    m.first = {x, y};
                    m.expected = want[x];
                    m.shown = got[x];
                }
            }
    }
    return m;
}

bool sameRow(const QImage& screen, const QRect& area, const QImage& expected, int row)
{
    const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(row));
    const auto* got = reinterpret_cast<const QRgb*>(screen.constScanLine(area.top() + row)) + area.left();
    for (int x = 0; x < area.width(); ++x)
        if (((want[x] ^ got[x]) & 0xffffffu) != 0)
            return false;
    return true;
}

// A pass draws row after row over what the box showed: the rows above some
// row show the new picture and the rest still the old one. The number of new
// rows, or nullopt when the box shows anything else.
std::optional<int> rowsDrawn(const QImage& screen, const QRect& area, const QImage& drawing, const QImage& before)
{
    int row = 0;
    while (row < area.height() && sameRow(screen, area, drawing, row))
        ++row;
    for (int y = row; y < area.height(); ++y)
        if (!sameRow(screen, area, before, y))
            return std::nullopt;
    return row;
}

// Everything a repeating run can ever show: its source, then each
// iteration's result, up to the first result that repeats an earlier one.
// A channel map takes 256 values to 256 values, so that always comes.
class Orbit {
public:
    Orbit(const QImage& source, const ChannelMap& map, int limit)
    {
        images_.push_back(source);
        indexOf_.emplace(key(source), 0);
        for (;;) {
            QImage next = mapped(images_.back(), map);
            if (const auto seen = find(next)) {
                cycleStart_ = *seen;
                return;
            }
            if (int(images_.size()) > limit)
                throw std::logic_error("the run shows more than " + std::to_string(limit) + " pictures");
            indexOf_.emplace(key(next), int(images_.size()));
            images_.push_back(std::move(next));
        }
    }

    int size() const { return int(images_.size()); }
    int cycleStart() const { return cycleStart_; }
    const QImage& operator[](int k) const { return images_[std::size_t(k)]; }
    // The iteration that follows iteration k.
    int next(int k) const { return k + 1 < size() ? k + 1 : cycleStart_; }

    // Which iteration an area of the screen shows, if any.
    std::optional<int> find(const QImage& shown) const
    {
        const auto [first, last] = indexOf_.equal_range(key(shown));
        for (auto it = first; it != last; ++it)
            if (!compare(shown, shown.rect(), images_[std::size_t(it->second)]))
                return it->second;
        return std::nullopt;
    }

private:
    static std::size_t key(const QImage& image)
    {
        std::size_t h = 1469598103934665603u;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                h = (h ^ (row[x] & 0xffffffu)) * 1099511628211u;
        }
        return h;
    }

    std::vector<QImage> images_;
    std::unordered_multimap<std::size_t, int> indexOf_;
    int cycleStart_ = 0;
};

bool oneColour(const QImage& screen, const QRect& area)
{
    const QRgb first = screen.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (screen.pixel(x, y) != first)
                return false;
    return true;
}

// The parameter box holds no text (and no caret) when its inside is one
// plain colour.
bool parameterBoxEmpty(const QImage& screen)
{
    return oneColour(screen, designRect("txtBrightness").adjusted(3, 3, -3, -3));
}

std::string designStateMismatch(const QImage& screen, const QRect& hidden = {})
{
    static const std::vector<QImage> expected = [] {
        std::vector<QImage> images;
        for (const Box& box : kBoxes)
            images.push_back(designState(box));
        return images;
    }();
    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        if (kBoxes[i].designInner().intersects(hidden))
            continue;
        if (const Mismatch m = compare(screen, kBoxes[i].designInner(), expected[i]))
            return kBoxes[i].label().toStdString() + " is not in its design state: " + m.describe();
    }
    return {};
}

void note(const std::string& text)
{
    std::printf("[   NOTE   ] %s\n", text.c_str());
    std::fflush(stdout);
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ms(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", value);
    return text;
}

// ---- The fixture: an X server, the program, its window.

class Corvane : public testing::Test {
protected:
    void SetUp() override
    {
        // What an earlier run of this scenario left goes first.
        QDir folder(CORVANE_SCREENSHOTS);
        folder.mkpath(".");
        for (const QString& old : folder.entryList({QString::fromStdString(scenario()) + "-*"}, QDir::Files))
            folder.remove(old);
        x_ = std::make_unique<e2e::XServer>();
        desktop_ = std::make_unique<e2e::Desktop>(x_->clientEnvironment());
        note("Xvfb on " + x_->display());
        started_ = Clock::now();
        program_ = std::make_unique<e2e::Process>(std::vector<std::string>{CORVANE_PROGRAM},
                                                  x_->clientEnvironment(), path("program.log"), SIGKILL);
        findMainWindow();
        waitForScreen([](const QImage& s) { return designStateMismatch(s).empty(); },
                      [](const QImage& s) { return designStateMismatch(s); });
        note("the window showed its design state " + ms(msSince(started_)) + " after start");
    }

    void TearDown() override
    {
        program_.reset();
        // The program's output is kept only when it said something.
        QFile log(QString::fromStdString(path("program.log")));
        if (log.exists() && log.size() == 0)
            log.remove();
    }

    std::string scenario() const
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '-';
        return name;
    }

    std::string path(const std::string& step) const
    {
        return std::string(CORVANE_SCREENSHOTS) + "/" + scenario() + "-" + step;
    }

    void save(const QImage& image, const std::string& step) const
    {
        image.save(QString::fromStdString(path(step + ".png")));
    }

    // Waits for the one visible top-level "Corvane" window.
    void findMainWindow()
    {
        e2e::waitUntil(
            [&] {
                const auto windows = desktop_->visibleWindows("^Corvane$");
                if (windows.size() != 1)
                    return false;
                const auto g = desktop_->geometry(windows.front());
                if (g)
                    main_ = *g;
                return bool(g);
            },
            milliseconds(20), [] { note("still no visible window titled \"Corvane\""); });
    }

    QPoint onScreen(QPoint client) const { return main_.rect.topLeft() + client; }

    void press(std::string_view button)
    {
        ASSERT_TRUE(desktop_->click(onScreen(designRect(button).center()))) << "xdotool could not click " << button;
    }

    // Clicks into the parameter box, selects what it holds and types over it.
    void enterParameter(const std::string& text)
    {
        ASSERT_TRUE(desktop_->click(onScreen(designRect("txtBrightness").center())));
        ASSERT_TRUE(desktop_->key("ctrl+a"));
        ASSERT_TRUE(desktop_->type(text));
        waitForScreen([](const QImage& s) { return !parameterBoxEmpty(s); },
                      [](const QImage&) { return "the typed text does not show in the parameter box"; });
    }

    std::optional<QImage> capture() const { return desktop_->capture(main_); }

    // Looks at the window until `shows` holds, and returns that look. While
    // it waits, the last look is saved as "<scenario>-waiting.png" and what
    // `missing` finds wrong with it is printed every 10 s.
    QImage waitForScreen(const std::function<bool(const QImage&)>& shows,
                         const std::function<std::string(const QImage&)>& missing)
    {
        QImage last;
        e2e::waitUntil(
            [&] {
                const auto screen = capture();
                if (!screen)
                    return false;
                last = *screen;
                return shows(last);
            },
            milliseconds(10),
            [&] {
                save(last, "waiting");
                note("still waiting: " + (last.isNull() ? std::string("xwd shows nothing") : missing(last)));
            });
        return last;
    }

    // The message box that reports an error: a second window titled
    // "Corvane", once it shows something.
    e2e::WindowGeometry waitForReport()
    {
        std::optional<e2e::WindowGeometry> box;
        e2e::waitUntil(
            [&] {
                for (unsigned long w : desktop_->visibleWindows("^Corvane$"))
                    if (w != main_.window)
                        box = desktop_->geometry(w);
                return bool(box);
            },
            milliseconds(20), [] { note("still no message box"); });
        // Mapped comes before painted: wait for the box to show something.
        e2e::waitUntil(
            [&] {
                const auto shown = desktop_->capture(*box);
                return shown && !oneColour(*shown, shown->rect());
            },
            milliseconds(10), [] { note("the message box is still blank"); });
        if (const auto screen = desktop_->captureScreen())
            save(*screen, "message");
        return *box;
    }

    // Ends the program with the close box or Quit; it must exit with status
    // 0 and leave no window. How long it takes is printed, not judged.
    void endAndExpectExitWithZero(bool closeBox)
    {
        const auto asked = Clock::now();
        if (closeBox)
            ASSERT_TRUE(e2e::run({E2E_CLOSE_WINDOW, std::to_string(main_.window)}, desktop_->environment()).ok());
        else
            press("cmdQuit");
        const int status = program_->waitForExit();
        note("the program ended " + ms(msSince(asked)) + " after being asked");
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        EXPECT_TRUE(desktop_->visibleWindows("^Corvane$").empty());
    }

    // Waits until a logistic run is under way: its first result has replaced
    // the source picture on screen.
    void waitForLogisticRun()
    {
        static const QImage source = sourceArea();
        const auto start = Clock::now();
        waitForScreen([](const QImage& s) { return bool(compare(s, kSource.designInner(), source)); },
                      [](const QImage&) { return "PicFrom(0) still shows the built-in picture"; });
        note("the logistic run's results showed " + ms(msSince(start)) + " after the press");
    }

    void expectIncursionDraws(const char* a)
    {
        const QImage expected = mapped(sourceArea(), incursive(a));
        ASSERT_NO_FATAL_FAILURE(enterParameter(a));
        press("cmdGo1");
        waitForScreen([&](const QImage& s) { return !compare(s, kIncursionResult.preparedInner(), expected); },
                      [&](const QImage& s) {
                          return std::string("PicTo(1) does not show the incursion with a = ") + a + ": "
                              + compare(s, kIncursionResult.preparedInner(), expected).describe();
                      });
    }

    // Declared first, destroyed last: the program ends before its X server.
    std::unique_ptr<e2e::XServer> x_;
    std::unique_ptr<e2e::Desktop> desktop_;
    std::unique_ptr<e2e::Process> program_;
    e2e::WindowGeometry main_;
    Clock::time_point started_;
};

// ---- Start

TEST_F(Corvane, StartsInDesignState)
{
    EXPECT_EQ(desktop_->title(main_.window), "Corvane");
    const auto screen = capture();
    ASSERT_TRUE(screen);
    save(*screen, "window");
    EXPECT_EQ(designStateMismatch(*screen), "");
    EXPECT_TRUE(parameterBoxEmpty(*screen)) << "the parameter box is not empty";
    note("client area at (" + std::to_string(main_.rect.x()) + ", " + std::to_string(main_.rect.y()) + "), " +
         std::to_string(main_.rect.width()) + " x " + std::to_string(main_.rect.height()));

    // The pixels read here agree with ImageMagick's reading of the same dump.
    const std::string dump = desktop_->dump(main_.window);
    const std::string xwdFile = path("window.xwd"), pngFile = path("window-convert.png");
    {
        QFile f(QString::fromStdString(xwdFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dump.data(), qint64(dump.size()));
    }
    ASSERT_TRUE(e2e::run({"convert", "xwd:" + xwdFile, "png:" + pngFile}, {}).ok());
    std::string error;
    const auto decoded = e2e::decodeXwd(dump, &error);
    ASSERT_TRUE(decoded) << error;
    const QImage converted = QImage(QString::fromStdString(pngFile)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(converted.size(), decoded->image.size());
    EXPECT_FALSE(compare(converted, converted.rect(), decoded->image));
    QFile::remove(QString::fromStdString(xwdFile));
    QFile::remove(QString::fromStdString(pngFile));
}

// ---- The three "Go" buttons with a valid parameter

// The run iterates without end, a few iterations a second: each pass spreads
// its rows over about a third of a second, so a person sees every iteration
// drawn row by row over the one before. The screen must show exactly that:
// PicFrom(0) the result of some iteration k >= 1, and PicTo(0) at the same
// moment the rows of iteration k + 1 drawn so far over the rest of iteration
// k, once with the wipe part of the way down; and later PicFrom(0) some other
// iteration of the run. The iterations are all known beforehand: the run's
// orbit is finite. How long each look took to come is printed, not judged.
TEST_F(Corvane, LogisticRunShowsItsIterations)
{
    const Orbit run(sourceArea(), logistic("3.7"), 5000);
    note("the run with a = 3.7 shows " + std::to_string(run.size() - 1) + " different results, repeating from "
         "iteration " + std::to_string(run.cycleStart()));
    const int height = kLogisticResult.preparedInner().height();

    ASSERT_NO_FATAL_FAILURE(enterParameter("3.7"));
    press("cmdGo");
    const auto pressed = Clock::now();
    int k = 0, rows = 0;
    std::string why;
    // Which iteration PicFrom(0) shows, with the rows of the next one that
    // PicTo(0) shows over it; false with `why` set when the screen shows
    // anything else.
    const auto iterationShown = [&](const QImage& s) {
        const auto at = run.find(s.copy(kSource.designInner()));
        if (at == 0) {
            why = "PicFrom(0) still shows the built-in picture";
            return false;
        }
        if (!at) {
            why = "PicFrom(0) shows no iteration of the run; against iteration 1: " +
                  compare(s, kSource.designInner(), run[1]).describe();
            return false;
        }
        k = *at;
        const auto drawn = rowsDrawn(s, kLogisticResult.preparedInner(), run[run.next(k)], run[k]);
        if (!drawn) {
            why = "PicFrom(0) shows iteration " + std::to_string(k) + " but PicTo(0) shows neither it nor " +
                  "the next over it; against iteration " + std::to_string(k) + ": " +
                  compare(s, kLogisticResult.preparedInner(), run[k]).describe();
            return false;
        }
        rows = *drawn;
        return true;
    };
    QImage screen = waitForScreen(
        [&](const QImage& s) {
            if (!iterationShown(s))
                return false;
            why = "PicTo(0) showed iteration " + std::to_string(run.next(k)) + " with " + std::to_string(rows) +
                  " of " + std::to_string(height) + " rows drawn";
            return rows > 0 && rows < height;
        },
        [&](const QImage&) { return "no pass seen part of the way down: " + why; });
    save(screen, "running");
    const int first = k;
    note("seen " + ms(msSince(pressed)) + " after the press: PicFrom(0) = iteration " + std::to_string(k) +
         (k >= run.cycleStart() ? " (or a later turn of the cycle)" : "") + ", PicTo(0) = " +
         std::to_string(rows) + " of " + std::to_string(height) + " rows of the next iteration over it");

    screen = waitForScreen([&](const QImage& s) { return iterationShown(s) && k != first; },
                           [&](const QImage&) { return "PicFrom(0) does not go on from iteration " +
                                                       std::to_string(first) + ": " + why; });
    save(screen, "later");
    note("seen " + ms(msSince(pressed)) + " after the press: PicFrom(0) = iteration " + std::to_string(k) + ", " +
         std::to_string(rows) + " rows of the next over it");
}

TEST_F(Corvane, IncursionPassDrawsOnce)
{
    expectIncursionDraws("4");
    const auto screen = capture();
    ASSERT_TRUE(screen);
    save(*screen, "drawn");
    // Only PicTo(1) changed; the source stays.
    for (const Box& box : {kSource, kLogisticResult})
        EXPECT_FALSE(compare(*screen, box.designInner(), designState(box))) << box.label().toStdString();
}

// The run draws a solution chosen at random, then its reconstruction, again
// and again: the screen must at some moment show one of the two solutions in
// PicTo(2) together with that solution's reconstruction in PicTo(3).
TEST_F(Corvane, HyperincursionShowsASolutionAndItsReconstruction)
{
    const QImage lower = mapped(sourceArea(), hyperincursive("5", Solution::Lower));
    const QImage upper = mapped(sourceArea(), hyperincursive("5", Solution::Upper));
    const QImage lowerBack = mapped(lower, incursive("5"));
    const QImage upperBack = mapped(upper, incursive("5"));

    ASSERT_NO_FATAL_FAILURE(enterParameter("5"));
    press("cmdGo2");
    const auto pressed = Clock::now();
    const char* solution = nullptr;
    double seenAfter = 0;
    const QImage screen = waitForScreen(
        [&](const QImage& s) {
            const QRect drawn = kHyperincursionResult.preparedInner(), back = kReconstruction.preparedInner();
            if (!compare(s, drawn, lower) && !compare(s, back, lowerBack))
                solution = "lower";
            else if (!compare(s, drawn, upper) && !compare(s, back, upperBack))
                solution = "upper";
            seenAfter = msSince(pressed);
            return solution != nullptr;
        },
        [&](const QImage& s) {
            return "PicTo(2) and PicTo(3) show no solution with its reconstruction; PicTo(2) against the lower "
                   "solution: "
                + compare(s, kHyperincursionResult.preparedInner(), lower).describe() + "; against the upper: "
                + compare(s, kHyperincursionResult.preparedInner(), upper).describe();
        });
    save(screen, "running");
    note(std::string("the ") + solution + " solution and its reconstruction showed " + ms(seenAfter) +
         " after the press");
    EXPECT_FALSE(compare(screen, kSource.designInner(), sourceArea())) << "PicFrom(0) changed";
}

// ---- A parameter that is not a number

// What only a real screen shows (the window tests check the error itself for
// every button and text): a message box, a second window titled "Corvane",
// reports the error over the window, nothing is drawn, Return dismisses it,
// and the program still draws afterwards.
TEST_F(Corvane, ParameterErrorIsReportedAndReturnDismissesIt)
{
    ASSERT_NO_FATAL_FAILURE(enterParameter("abc"));
    press("cmdGo");

    const e2e::WindowGeometry box = waitForReport();
    // The box may hide part of the window; every picture box it leaves in
    // sight is unchanged.
    const auto screen = capture();
    ASSERT_TRUE(screen);
    EXPECT_EQ(designStateMismatch(*screen, box.rect.translated(-main_.rect.topLeft())), "");

    ASSERT_TRUE(desktop_->key("Return"));
    e2e::waitUntil([&] { return desktop_->visibleWindows("^Corvane$").size() == 1; }, milliseconds(20),
                   [] { note("the message box is still there after Return"); });
    const auto after = capture();
    ASSERT_TRUE(after);
    save(*after, "dismissed");
    EXPECT_EQ(designStateMismatch(*after), "") << "something was drawn";

    expectIncursionDraws("4");
}

// ---- Restart

TEST_F(Corvane, RestartDuringLogisticRunBringsBackTheDesignState)
{
    ASSERT_NO_FATAL_FAILURE(enterParameter("3.7"));
    press("cmdGo");
    waitForLogisticRun();
    press("Restart");
    const auto pressed = Clock::now();

    // Restart builds the window anew: look for it again each time.
    const auto inDesignState = [](const QImage& s) {
        return designStateMismatch(s).empty() && parameterBoxEmpty(s);
    };
    QImage screen;
    e2e::waitUntil(
        [&] {
            findMainWindow();
            const auto s = capture();
            if (s)
                screen = *s;
            return s && inDesignState(screen);
        },
        milliseconds(0),
        [&] {
            save(screen, "waiting");
            note("still waiting: " + (designStateMismatch(screen).empty() ? std::string("the parameter box is not empty")
                                                                          : designStateMismatch(screen)));
        });
    save(screen, "restarted");
    note("design state back " + ms(msSince(pressed)) + " after Restart");

    // The run beneath Restart never resumes: the design state stays.
    const auto watched = Clock::now();
    while (msSince(watched) < 1000) {
        const auto s = capture();
        ASSERT_TRUE(s);
        ASSERT_EQ(designStateMismatch(*s), "") << "something drew after Restart";
    }

    expectIncursionDraws("4");
}

// ---- Ending during a run

struct EndingRow {
    std::string name;
    bool closeBox; // else the Quit button
};

class Ending : public Corvane, public testing::WithParamInterface<EndingRow> {};

// The program ends with status 0 during a run.
TEST_P(Ending, DuringLogisticRunExitsWithZero)
{
    ASSERT_NO_FATAL_FAILURE(enterParameter("3.7"));
    press("cmdGo");
    waitForLogisticRun();

    if (const auto screen = capture())
        save(*screen, "running");
    endAndExpectExitWithZero(GetParam().closeBox);
}

// An open error report does not stand in the way: the program ends, and the
// report with it.
TEST_P(Ending, WhileAReportIsOpenExitsWithZero)
{
    ASSERT_NO_FATAL_FAILURE(enterParameter("abc"));
    press("cmdGo");
    waitForReport();
    endAndExpectExitWithZero(GetParam().closeBox);
}

INSTANTIATE_TEST_SUITE_P(Rows, Ending, testing::Values(EndingRow{"QuitButton", false}, EndingRow{"CloseBox", true}),
                         testing_support::RowName{});

} // namespace
