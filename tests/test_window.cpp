// The main window driven through Qt on the offscreen platform: its design,
// and the three "Go" handlers checked against the maps applied pixel by pixel.

#include "harness.h"
#include "window/design.h"

#include <QLabel>
#include <QRegularExpression>
#include <QWindow>
#include <QtTest>

using namespace testing_support;
using platform::ControlKind;
using platform::ErrorKind;
using platform::FontChoice;
using platform::PictureBox;
using platform::Variant;

Q_DECLARE_METATYPE(const platform::ControlDesign*)

namespace {

QWidget* widgetOf(Form1& form, const platform::ControlDesign& c)
{
    return form.window().control(c.name, c.index);
}

QImage sourceVisible(Form1& form)
{
    return visiblePart(builtIn("source-400x308.bmp"), form.PicFrom(0).innerWidthPixels(),
                       form.PicFrom(0).innerHeightPixels());
}

// Ends the run once the source picture has been replaced `iterations` times.
void endAfterIterations(Harness& h, int iterations)
{
    auto seen = std::make_shared<qint64>(h.form->PicFrom(0).picture().cacheKey());
    auto count = std::make_shared<int>(0);
    h.onPump([&h, seen, count, iterations] {
        const qint64 key = h.form->PicFrom(0).picture().cacheKey();
        if (key != *seen) {
            *seen = key;
            if (++*count == iterations)
                h.runtime.requestEnd();
        }
    });
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void design_data();
    void design();
    void captionBlanks_data();
    void captionBlanks();
    void focusOrderAndStacking();
    void startState();
    void onlyTheButtonsStartAnything();

    void logisticTwoIterations();
    void logisticParameterAboveFour_data();
    void logisticParameterAboveFour();
    void parameterErrors_data();
    void parameterErrors();
    void logisticOverflowKeepsDrawnRows();
    void pixelsBeyondTheInnerArea();

    void incursionOnce();
    void incursionNestedInIncursion();
    void incursionMapsTheLogisticResult();
    void incursionDivisionByZeroIsReported();

    void hyperincursionOneIteration_data();
    void hyperincursionOneIteration();
    void hyperincursionReseedsBeforeEveryDraw();
};

void WindowTest::design_data()
{
    QTest::addColumn<const platform::ControlDesign*>("control");
    for (const platform::ControlDesign& c : window::kForm1Controls) {
        const QString name = c.index < 0 ? QString::fromUtf8(c.name)
                                         : QString("%1(%2)").arg(QString::fromUtf8(c.name)).arg(c.index);
        QTest::newRow(qPrintable(name)) << &c;
    }
}

void WindowTest::design()
{
    QFETCH(const platform::ControlDesign*, control);
    Harness h;
    QWidget* w = widgetOf(*h.form, *control);
    const QRect expected(platform::twipsToPixels(control->left), platform::twipsToPixels(control->top),
                         platform::twipsToPixels(control->width), platform::twipsToPixels(control->height));
    QCOMPARE(w->geometry(), expected);
    QVERIFY(w->isVisible());
    QVERIFY(w->isEnabled());
    if (control->font != FontChoice::Default) {
        QCOMPARE(w->font().family(), QString("Liberation Sans"));
        QCOMPARE(w->font().pointSizeF(), 12.52);
        QCOMPARE(w->font().bold(), control->font == FontChoice::B);
        QCOMPARE(w->font().italic(), control->font == FontChoice::B);
    }
    const QString caption = QString::fromUtf8(control->caption);
    switch (control->kind) {
    case ControlKind::Label:
        QCOMPARE(static_cast<QLabel*>(w)->text(), caption);
        QVERIFY(static_cast<QLabel*>(w)->wordWrap());
        break;
    case ControlKind::CommandButton:
        QCOMPARE(static_cast<QPushButton*>(w)->text(), caption);
        QVERIFY(!static_cast<QPushButton*>(w)->autoDefault());
        break;
    case ControlKind::TextBox:
        QCOMPARE(static_cast<QLineEdit*>(w)->text(), QString());
        break;
    case ControlKind::PictureBox: {
        auto* box = static_cast<PictureBox*>(w);
        QCOMPARE(box->picture(), builtIn(control->picture.substr(std::string_view(":/pictures/").size()).data()));
        QVERIFY(!box->autoRedraw());
        break;
    }
    }
}

void WindowTest::captionBlanks_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("runs"); // runs of two or more blanks, in order
    QTest::newRow("Label2(0)") << 0 << 97 << QList<int>{18, 11};
    QTest::newRow("Label2(1)") << 1 << 157 << QList<int>{47};
    QTest::newRow("Label2(2)") << 2 << 127 << QList<int>{37};
    QTest::newRow("Label2(3)") << 3 << 61 << QList<int>{10};
    QTest::newRow("Label2(4)") << 4 << 139 << QList<int>{7, 4};
    QTest::newRow("Label2(5)") << 5 << 121 << QList<int>{33};
}

void WindowTest::captionBlanks()
{
    QFETCH(int, index);
    QFETCH(int, length);
    QFETCH(QList<int>, runs);
    Harness h;
    const QString caption = h.form->Label2(index).text();
    QCOMPARE(caption.size(), length);
    QList<int> found;
    static const QRegularExpression blanks(" {2,}");
    for (auto it = blanks.globalMatch(caption); it.hasNext();)
        found << int(it.next().capturedLength());
    QCOMPARE(found, runs);
    QCOMPARE(caption.endsWith(' '), index == 1);
}

void WindowTest::focusOrderAndStacking()
{
    Harness h;
    // Focus: every control but the labels, by ascending focus number.
    QStringList chain;
    QWidget* w = &h.form->PicFrom(0);
    do {
        if (w->focusPolicy() != Qt::NoFocus && w->parentWidget() == &h.form->window())
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != &h.form->PicFrom(0));
    QCOMPARE(chain, QStringList({"PicFrom(0)", "PicTo(0)", "txtBrightness", "cmdQuit", "PicTo(1)", "PicTo(2)",
                                 "Restart", "cmdGo1", "cmdGo", "cmdGo2", "PicTo(3)"}));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(h.form->Label2(i).focusPolicy(), Qt::NoFocus);

    // The five overlapping pairs: the earlier control of the design lies above.
    const auto above = [&](QWidget& top, QWidget& below) {
        const QObjectList& siblings = h.form->window().children();
        return siblings.indexOf(&top) > siblings.indexOf(&below) && top.geometry().intersects(below.geometry());
    };
    QVERIFY(above(h.form->Restart(), h.form->cmdQuit()));
    QVERIFY(above(h.form->PicFrom(0), h.form->Label2(3)));
    QVERIFY(above(h.form->PicTo(1), h.form->Label2(2)));
    QVERIFY(above(h.form->txtBrightness(), h.form->Label1()));
    QVERIFY(above(h.form->Label2(5), h.form->Label1()));
}

void WindowTest::startState()
{
    Harness h;
    processEventsUntil([&] { return h.form->window().windowHandle() && h.form->window().windowHandle()->isExposed(); });
    QCOMPARE(h.form->window().windowTitle(), QString("Corvane"));
    QVERIFY(h.form->window().windowState() & Qt::WindowMaximized);
    QCOMPARE(h.form->window().normalGeometry().size(), QSize(1018, 782));
    QCOMPARE(h.form->PicTo(0).picture(), h.form->PicFrom(0).picture());
    QCOMPARE(h.form->PicFrom(0).picture().size(), QSize(400, 308));
    QCOMPARE(h.form->PicTo(1).picture().size(), QSize(219, 289));
    QCOMPARE(h.form->PicTo(2).picture().size(), QSize(384, 331));
    QCOMPARE(h.form->PicTo(3).picture().size(), QSize(261, 313));
    QCOMPARE(h.form->mousePointer(), platform::kDefaultPointer);
    QCOMPARE(h.form->param.type(), Variant::Type::Empty);
    QCOMPARE(h.form->param2, 0.0f);
    QVERIFY(QApplication::focusWidget() == &h.form->PicFrom(0));
    QVERIFY(!h.form->window().windowIcon().isNull());
}

void WindowTest::onlyTheButtonsStartAnything()
{
    Harness h;
    int pumps = 0;
    h.onPump([&] { ++pumps; });
    const QImage before = h.form->PicTo(1).image();
    QTest::keyClicks(&h.form->txtBrightness(), "4");
    QTest::keyClick(&h.form->txtBrightness(), Qt::Key_Return);
    QTest::keyClick(&h.form->txtBrightness(), Qt::Key_Enter);
    QTest::keyClick(&h.form->txtBrightness(), Qt::Key_Escape);
    QTest::mouseClick(&h.form->Label2(2), Qt::LeftButton);
    QTest::mouseClick(&h.form->PicTo(1), Qt::LeftButton);
    QTest::mouseClick(&h.form->PicFrom(0), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(pumps, 0);
    QCOMPARE(h.form->txtBrightness().text(), QString("4"));
    QCOMPARE(h.form->param2, 0.0f);
    QCOMPARE(h.form->PicTo(1).image(), before);

    // The same box and a button press do start the pass.
    h.click(h.form->cmdGo1());
    h.settle();
    QVERIFY(pumps > 0);
}

void WindowTest::logisticTwoIterations()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    h.type("3.7");
    endAfterIterations(h, 2);
    h.click(h.form->cmdGo());
    h.runToEnd();

    const Variant a = Variant::fromSingle(3.7f);
    const auto logistic = [&a](std::int16_t c) { return maps::logisticChannel(a, c); };
    QCOMPARE(h.form->PicFrom(0).picture(), mapped(mapped(start, logistic), logistic));
    QVERIFY(h.errors.empty());
    QCOMPARE(h.form->param, a);
    QCOMPARE(h.form->param2, 1.0f);
    QVERIFY(!h.form->cmdGo().isEnabled());
    QVERIFY(h.form->cmdGo1().isEnabled() && h.form->cmdGo2().isEnabled());
    QCOMPARE(h.form->mousePointer(), platform::kDefaultPointer);
}

void WindowTest::logisticParameterAboveFour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Variant>("param");
    QTest::newRow("4 stays a single") << "4" << Variant::fromSingle(4.0f);
    QTest::newRow("4.5 becomes the integer 4") << "4.5" << Variant::fromInteger(4);
    QTest::newRow("10 becomes the integer 4") << "10" << Variant::fromInteger(4);
}

void WindowTest::logisticParameterAboveFour()
{
    QFETCH(QString, text);
    QFETCH(Variant, param);
    Harness h;
    const QImage start = sourceVisible(*h.form);
    h.type(text);
    endAfterIterations(h, 1);
    h.click(h.form->cmdGo());
    h.runToEnd();
    QCOMPARE(h.form->param, param);
    QCOMPARE(h.form->param.type(), param.type());
    const Variant four = Variant::fromSingle(4.0f);
    QCOMPARE(h.form->PicTo(0).image(), mapped(start, [&](std::int16_t c) { return maps::logisticChannel(four, c); }));
}

void WindowTest::parameterErrors_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ErrorKind>("kind");
    for (int button = 0; button < 3; ++button) {
        const char* name[] = {"cmdGo", "cmdGo1", "cmdGo2"};
        QTest::addRow("%s, empty box", name[button]) << button << "" << ErrorKind::TypeMismatch;
        QTest::addRow("%s, abc", name[button]) << button << "abc" << ErrorKind::TypeMismatch;
        QTest::addRow("%s, 1e39", name[button]) << button << "1e39" << ErrorKind::Overflow;
    }
}

void WindowTest::parameterErrors()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    QFETCH(ErrorKind, kind);
    Harness h;
    QPushButton* buttons[] = {&h.form->cmdGo(), &h.form->cmdGo1(), &h.form->cmdGo2()};
    std::vector<QImage> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(h.form->PicTo(i).image());
    h.type(text);
    h.click(*buttons[button]);
    h.settle();

    QCOMPARE(h.errors.size(), std::size_t(1));
    QCOMPARE(h.errors[0].kind(), kind);
    QVERIFY(QString(h.errors[0].what()).contains("bifurcation parameter"));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(h.form->PicTo(i).image(), before[i]);
    QCOMPARE(h.form->PicFrom(0).picture(), builtIn("source-400x308.bmp"));
    QCOMPARE(h.form->mousePointer(), platform::kDefaultPointer);
    QCOMPARE(h.form->param2, 1.0f);
    QVERIFY(!h.ended);

    // The program goes on: the next press with a good parameter runs.
    h.type("1000000");
    h.click(h.form->cmdGo1());
    h.settle();
    QCOMPARE(h.errors.size(), std::size_t(1));
    QVERIFY(h.form->PicTo(1).image() != before[1]);
}

void WindowTest::logisticOverflowKeepsDrawnRows()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    const QImage before = h.form->PicTo(0).image();
    h.type("-513");
    h.click(h.form->cmdGo());
    h.settle();

    QCOMPARE(h.errors.size(), std::size_t(1));
    QCOMPARE(h.errors[0].kind(), ErrorKind::Overflow);
    QVERIFY(QString(h.errors[0].what()).contains("a = -513"));
    // Everything drawn before the failing pixel stays; nothing after it is.
    const Variant a = Variant::fromSingle(-513.0f);
    const QImage expected = mapped(start, [&](std::int16_t c) { return maps::logisticChannel(a, c); });
    const QImage shown = h.form->PicTo(0).image();
    bool failedSeen = false;
    for (int y = 0; y < start.height() && !failedSeen; ++y)
        for (int x = 0; x < start.width() && !failedSeen; ++x) {
            const maps::Channels c = maps::splitColour(maps::colourFromRgb32(start.pixel(x, y)));
            const bool fails = maps::logisticChannel(a, c.red).conversionOverflow
                || maps::logisticChannel(a, c.green).conversionOverflow
                || maps::logisticChannel(a, c.blue).conversionOverflow;
            if (fails) {
                failedSeen = true;
                QCOMPARE(shown.pixel(x, y), before.pixel(x, y));
                if (x + 1 < start.width())
                    QCOMPARE(shown.pixel(x + 1, y), before.pixel(x + 1, y));
            } else {
                QCOMPARE(shown.pixel(x, y), expected.pixel(x, y));
            }
        }
    QVERIFY(failedSeen);
    QCOMPARE(h.form->PicFrom(0).picture(), builtIn("source-400x308.bmp"));
    QCOMPARE(h.form->mousePointer(), platform::kDefaultPointer);
}

void WindowTest::pixelsBeyondTheInnerArea()
{
    Harness h;
    PictureBox& from = h.form->PicFrom(0);
    from.setScaleMode(PictureBox::kScalePixels);
    const int w = from.innerWidthPixels();
    const int hgt = from.innerHeightPixels();
    QCOMPARE(from.innerWidth(), float(w));
    // The walk reads one column and one row beyond the inner area: black.
    QCOMPARE(from.point(w, 0), 0);
    QCOMPARE(from.point(0, hgt), 0);
    QVERIFY(from.point(w - 1, hgt - 1) != 0);

    // And nothing drawn there shows: the persistent image ends at the edge.
    h.type("2.5");
    endAfterIterations(h, 1);
    h.click(h.form->cmdGo());
    h.runToEnd();
    QCOMPARE(h.form->PicTo(0).image().size(), QSize(w, hgt));
    QCOMPARE(h.form->PicTo(0).innerWidthPixels(), w);
}

void WindowTest::incursionOnce()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    const QImage sourcePicture = h.form->PicFrom(0).picture();
    int pumps = 0;
    h.onPump([&] { ++pumps; });
    h.type("4");
    h.click(h.form->cmdGo1());
    h.settle();

    PictureBox& target = h.form->PicTo(1);
    QCOMPARE(target.outerWidth(), h.form->PicFrom(0).outerWidth());
    QCOMPARE(target.outerHeight(), h.form->PicFrom(0).outerHeight());
    QCOMPARE(target.size(), h.form->PicFrom(0).size());
    QCOMPARE(target.image(), mapped(start, [](std::int16_t c) { return maps::incursiveChannel(4.0f, c); }));
    QCOMPARE(h.form->PicFrom(0).picture(), sourcePicture);
    // One pump at the start, one after each row (one beyond), one at the end.
    QCOMPARE(pumps, 1 + (start.height() + 1) + 1);
    QVERIFY(h.form->cmdGo().isEnabled() && h.form->cmdGo1().isEnabled() && h.form->cmdGo2().isEnabled());
    QCOMPARE(h.form->mousePointer(), platform::kDefaultPointer);
    QCOMPARE(h.form->param2, 1.0f);
    QVERIFY(h.errors.empty());
}

void WindowTest::incursionNestedInIncursion()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    constexpr int kNestAfterRow = 100; // the outer pass's pump after this row
    int pumps = 0;
    h.onPump([&] {
        // Pump 1 is the start's; pump r + 2 follows row r.
        if (++pumps == kNestAfterRow + 2) {
            h.type("1");
            h.click(h.form->cmdGo1());
        }
    });
    h.type("4");
    h.click(h.form->cmdGo1());
    h.settle();

    const QImage outer = mapped(start, [](std::int16_t c) { return maps::incursiveChannel(4.0f, c); });
    const QImage nested = mapped(start, [](std::int16_t c) { return maps::incursiveChannel(1.0f, c); });
    const QImage shown = h.form->PicTo(1).image();
    for (int y = 0; y < start.height(); ++y) {
        const QImage& expected = y <= kNestAfterRow ? nested : outer;
        QVERIFY2(memcmp(shown.constScanLine(y), expected.constScanLine(y), start.width() * 4) == 0,
                 qPrintable(QString("row %1").arg(y)));
    }
    QVERIFY(h.errors.empty());
}

void WindowTest::incursionMapsTheLogisticResult()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    h.type("3.7");
    qint64 seen = h.form->PicFrom(0).picture().cacheKey();
    int iterations = 0;
    bool nestedRan = false;
    QImage sourceOfNested;
    h.onPump([&] {
        if (h.form->PicFrom(0).picture().cacheKey() != seen) {
            seen = h.form->PicFrom(0).picture().cacheKey();
            if (++iterations == 2) {
                sourceOfNested = h.form->PicFrom(0).image();
                h.click(h.form->cmdGo1()); // runs nested in this pump
            }
        }
        if (h.runtime.depth() == 2)
            nestedRan = true;
        else if (nestedRan)
            h.runtime.requestEnd(); // back in the logistic run
    });
    h.click(h.form->cmdGo());
    h.runToEnd();

    const Variant a = Variant::fromSingle(3.7f);
    const auto logistic = [&a](std::int16_t c) { return maps::logisticChannel(a, c); };
    QCOMPARE(sourceOfNested, mapped(mapped(start, logistic), logistic));
    QCOMPARE(h.form->PicTo(1).image(),
             mapped(sourceOfNested, [](std::int16_t c) { return maps::incursiveChannel(3.7f, c); }));
    QVERIFY(h.errors.empty());
}

void WindowTest::incursionDivisionByZeroIsReported()
{
    Harness h;
    h.type("-1");
    h.click(h.form->cmdGo1());
    h.settle();
    QCOMPARE(h.errors.size(), std::size_t(1));
    QVERIFY(h.errors[0].kind() == ErrorKind::DivisionByZero || h.errors[0].kind() == ErrorKind::Overflow);
    QCOMPARE(h.form->mousePointer(), platform::kDefaultPointer);
    QVERIFY(!h.ended);
}

void WindowTest::hyperincursionOneIteration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("r");
    QTest::addColumn<float>("a");
    QTest::addColumn<bool>("lower");
    QTest::newRow("a=4, r=0.25 takes the lower solution") << "4" << 0.25f << 4.0f << true;
    QTest::newRow("a=4, r=0.75 takes the upper solution") << "4" << 0.75f << 4.0f << false;
    QTest::newRow("r exactly 0.5 takes the upper solution") << "4" << 0.5f << 4.0f << false;
    QTest::newRow("a=5, lower") << "5" << 0.0f << 5.0f << true;
    QTest::newRow("3.7 is raised to 4") << "3.7" << 0.75f << 4.0f << false;
    QTest::newRow("-2 is raised to 4") << "-2" << 0.25f << 4.0f << true;
    QTest::newRow("900 stays") << "900" << 0.75f << 900.0f << false;
}

void WindowTest::hyperincursionOneIteration()
{
    QFETCH(QString, text);
    QFETCH(float, r);
    QFETCH(float, a);
    QFETCH(bool, lower);
    Harness h;
    const QImage start = sourceVisible(*h.form);
    h.random.values = {r};
    h.type(text);
    // The flag at 0 by the end of the first iteration ends the run there.
    h.onPump([&] { h.form->param2 = 0; });
    h.click(h.form->cmdGo2());
    h.settle();

    const auto solution = lower ? maps::Solution::Lower : maps::Solution::Upper;
    const QImage pass1 = mapped(start, [&](std::int16_t c) { return maps::hyperincursiveChannel(a, solution, c); });
    QCOMPARE(h.form->PicTo(2).image(), pass1);
    QCOMPARE(h.form->PicTo(3).image(), mapped(pass1, [&](std::int16_t c) { return maps::incursiveChannel(a, c); }));
    for (int y = 0; y < pass1.height(); ++y)
        for (int x = 0; x < pass1.width(); ++x) {
            const maps::Channels c = maps::splitColour(maps::colourFromRgb32(pass1.pixel(x, y)));
            for (int v : {c.red, c.green, c.blue})
                QVERIFY(lower ? v <= 128 : v >= 128);
        }
    QCOMPARE(h.form->PicTo(3).size(), h.form->PicFrom(0).size());
    QVERIFY(h.form->cmdGo2().isEnabled());
    QCOMPARE(h.form->mousePointer(), platform::kDefaultPointer);
    QCOMPARE(h.random.draws, 1);
    QVERIFY(h.errors.empty());
}

void WindowTest::hyperincursionReseedsBeforeEveryDraw()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    h.random.values = {0.25f, 0.75f, 0.1f};
    h.type("5");
    h.onPump([&] {
        if (h.random.draws == 3)
            h.form->param2 = 0;
    });
    h.click(h.form->cmdGo2());
    h.settle();
    QCOMPARE(h.random.draws, 3);
    QCOMPARE(h.random.reseeds, 3);
    QCOMPARE(h.random.drawsBeforeReseed, 0);
    // The last iteration (r = 0.1) took the lower solution of the built-in source.
    QCOMPARE(h.form->PicTo(2).image(), mapped(start, [](std::int16_t c) {
                 return maps::hyperincursiveChannel(5.0f, maps::Solution::Lower, c);
             }));
}

QTEST_MAIN(WindowTest)
#include "test_window.moc"
