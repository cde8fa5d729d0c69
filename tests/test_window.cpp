// The main window driven through Qt on the offscreen platform: its design,
// and the three "Go" handlers checked against the maps applied pixel by pixel.

#include "harness.h"
#include "window/design.h"

#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QWindow>
#include <QtTest>

#include <cstring>

using namespace testing_support;
using forms::ControlKind;
using numeric::ErrorKind;
using forms::PictureBox;
using numeric::Variant;

// Registers the pointer type with Qt's meta-type system. QTest data columns and QFETCH need this
// to carry a pointer to a design row.
Q_DECLARE_METATYPE(const forms::ControlDesign*)

namespace {

// Looks the control up in the live window by the design's own name and index, so a test checks
// what was built and not what the table says.
QWidget* widgetOf(Form1& form, const forms::ControlDesign& c)
{
    return form.window().control(c.name, c.index);
}

// A "control" column with a row for each control of the design that `wanted`
// picks, named as the window names the control.
template <typename Pick>
void addControlRows(Pick wanted)
{
    // Each row carries the address of the design entry itself, so the test reads every field of
    // that entry.
    QTest::addColumn<const forms::ControlDesign*>("control");
    for (const forms::ControlDesign& c : window::kForm1Controls)
        if (wanted(c)) {
            // A negative index marks a control without an index and keeps its plain name, such as
            // "cmdGo". An indexed one becomes, for example, "Label2(3)", the same form the
            // hand-written rows and the focus chain's object names use.
            const QString name = c.index < 0 ? QString::fromUtf8(c.name)
                                             : QString("%1(%2)").arg(QString::fromUtf8(c.name)).arg(c.index);
            QTest::newRow(qPrintable(name)) << &c;
        }
}

// A label's caption laid out the way QLabel lays out plain word-wrapped text:
// lines as wide as its contents, stacked with the font's leading between two.
class CaptionLayout {
public:
    // Builds a QTextLayout over the label's text and font and lays it out once, here. The
    // accessors below then only read the finished lines.
    explicit CaptionLayout(const QLabel& label)
        : layout_(label.text(), label.font())
    {
        // The label's alignment goes into the option so each line sits horizontally where the
        // label would place it.
        QTextOption option(label.alignment());
        option.setWrapMode(QTextOption::WordWrap);
        layout_.setTextOption(option);
        const int leading = label.fontMetrics().leading();
        qreal height = 0;
        layout_.beginLayout();
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            // Every line is broken at the contents width, the area inside the label's frame and
            // margins, which is where QLabel wraps.
            line.setLineWidth(label.contentsRect().width());
            if (line.lineNumber() > 0)
                height += leading;
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout_.endLayout();
    }

    int lineCount() const { return layout_.lineCount(); }
    QString text(int line) const
    {
        const QTextLine l = layout_.lineAt(line);
        // trimmed() drops the blanks at the break, so a line compares as its words alone, as in
        // rangesOfAReadInThreeLines.
        return layout_.text().mid(l.textStart(), l.textLength()).trimmed();
    }
    // The bottom is measured from the top of the contents area, so it compares directly with
    // contentsRect().height().
    qreal bottom(int line) const { return layout_.lineAt(line).rect().bottom(); }

    // The lines drawn where the label draws its caption, cut at its edges.
    QImage drawnLike(const QLabel& label) const
    {
        // A white RGB32 image of the label's full size, the same as paintedCaption makes, so the
        // two images can be compared pixel for pixel.
        QImage image(label.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(label.palette().color(label.foregroundRole()));
        // The layout's positions are relative to the contents area, so drawing starts at its
        // top-left corner inside the whole label.
        layout_.draw(&painter, label.contentsRect().topLeft());
        return image;
    }

private:
    QTextLayout layout_;
};

// What the label paints of itself, over white.
QImage paintedCaption(QLabel& label)
{
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Only DrawChildren is passed, without DrawWindowBackground, so the white fill stays under the
    // text just as in drawnLike.
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Ends the run once the source picture has been replaced `iterations` times.
void endAfterIterations(Harness& h, int iterations)
{
    // The picture's cacheKey changes when the source picture is replaced. The key and the count
    // live in shared_ptrs because the pump callback outlives this function.
    auto seen = std::make_shared<qint64>(h.form->PicFrom(0).picture().cacheKey());
    auto count = std::make_shared<int>(0);
    h.onPump([&h, seen, count, iterations] {
        const qint64 key = h.form->PicFrom(0).picture().cacheKey();
        if (key != *seen) {
            *seen = key;
            // Only a change of key advances the count, so pumps within one iteration don't count.
            // The equality test fires exactly once, on the iterations-th replacement.
            if (++*count == iterations)
                h.runtime.requestEnd();
        }
    });
}

// Presses a "Go" button, with `text` typed, from the outer pass's pump after
// row `row`: pump 1 is the start's, pump r + 2 follows row r. The pumps of
// the nested handler go to `nestedPump`.
void pressNestedAfterRow(Harness& h, int row, QPushButton& (Form1::*button)(), const QString& text,
                         std::function<void()> nestedPump = {})
{
    // Counts only the pumps of the outermost handler, so the nested handler's own pumps don't
    // shift the row the press lands on.
    auto outerPumps = std::make_shared<int>(0);
    h.onPump([&h, row, button, text, nestedPump, outerPumps] {
        // A depth above 1 means this pump comes from inside the nested handler.
        if (h.runtime.depth() > 1) {
            if (nestedPump)
                nestedPump();
        } else if (++*outerPumps == row + 2) {
            h.type(text);
            // The pointer to member picks which Go button of the form is clicked.
            h.click((*h.form.*button)());
        }
    });
}

// Rows 0 to lastRow of `above` over the rest of `below`.
QImage rowsOver(const QImage& above, int lastRow, const QImage& below)
{
    // copy() leaves `below` untouched. The byte copy below needs both images to share width and
    // format, and `above` needs at least as many rows as are copied.
    QImage combined = below.copy();
    // lastRow is inclusive: a lastRow of 100 takes rows 0 to 100, the 101 rows drawn up to and
    // including the row after which a nested press lands.
    for (int y = 0; y <= lastRow && y < combined.height(); ++y)
        std::memcpy(combined.scanLine(y), above.constScanLine(y), std::size_t(combined.bytesPerLine()));
    return combined;
}

} // namespace

// Each private slot is a QTest test function, and a slot ending in _data supplies the rows for the
// test of the same name. Every test builds its own Harness, so no form state carries from one test
// to the next.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void design_data();
    void design();
    void placements_data();
    void placements();
    void captions_data();
    void captions();
    void captionBlanks_data();
    void captionBlanks();
    void captionsShowWhole_data();
    void captionsShowWhole();
    void rangesOfAReadInThreeLines();
    void focusOrderAndStacking();
    void startState();
    void onlyTheButtonsStartAnything();
    void handlerSteps_data();
    void handlerSteps();

    void logisticTwoIterations();
    void logisticParameterAboveFour_data();
    void logisticParameterAboveFour();
    void parameterErrors_data();
    void parameterErrors();
    void parameterOfAnyLength();
    void logisticOverflowKeepsDrawnRows();
    void nestedGoChangesTheParameterOfTheRunBeneath();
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
    // Every control of the design gets a row.
    addControlRows([](const forms::ControlDesign&) { return true; });
}

void WindowTest::design()
{
    QFETCH(const forms::ControlDesign*, control);
    Harness h;
    QWidget* w = widgetOf(*h.form, *control);
    // Converts with the same twipsToPixels that placements uses, so this test checks the window
    // against the table, and placements checks the table against the numbers written out there.
    const QRect expected(forms::twipsToPixels(control->left), forms::twipsToPixels(control->top),
                         forms::twipsToPixels(control->width), forms::twipsToPixels(control->height));
    QCOMPARE(w->geometry(), expected);
    QVERIFY(w->isVisible());
    QVERIFY(w->isEnabled());
    // The default face is the design's small one, whatever the platform's is.
    QCOMPARE(w->font().family(), QString("Liberation Sans"));
    // A control with no font of its own takes the form's font.
    const forms::FontDesign& font = control->font ? *control->font : window::kForm1Design.font;
    QCOMPARE(w->font().pointSizeF(), font.points);
    // The design's weight is cast straight to QFont::Weight, so the table stores it on Qt's weight
    // scale.
    QCOMPARE(w->font().weight(), QFont::Weight(font.weight));
    QCOMPARE(w->font().italic(), font.italic);
    const QString caption = QString::fromUtf8(control->caption);
    switch (control->kind) {
    case ControlKind::Label:
        QCOMPARE(static_cast<QLabel*>(w)->text(), caption);
        QVERIFY(static_cast<QLabel*>(w)->wordWrap());
        break;
    case ControlKind::CommandButton:
        QCOMPARE(static_cast<QPushButton*>(w)->text(), caption);
        // autoDefault is off, so Return in the text box presses no button;
        // onlyTheButtonsStartAnything relies on this.
        QVERIFY(!static_cast<QPushButton*>(w)->autoDefault());
        break;
    case ControlKind::TextBox:
        // A text box starts empty; its design caption is not its text.
        QCOMPARE(static_cast<QLineEdit*>(w)->text(), QString());
        break;
    case ControlKind::PictureBox: {
        auto* box = static_cast<PictureBox*>(w);
        // Strips the ":/pictures/" prefix to get the file name builtIn takes. For example,
        // ":/pictures/source-400x308.bmp" becomes "source-400x308.bmp".
        QCOMPARE(box->picture(), builtIn(control->picture.substr(std::string_view(":/pictures/").size()).data()));
        // Auto-redraw starts off; handlerSteps records whether a target has it on as
        // "targetPrepared".
        QVERIFY(!box->autoRedraw());
        break;
    }
    }
}

// The design test above walks the very table the window is built from, so a
// slip in that table would pass it. These rows are written out anew from the
// design: twips, converted to pixels.
void WindowTest::placements_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("twips"); // left, top, width, height
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("boldItalic");
    // Each row gives twips; the test converts them, so 10200 twips left for PicTo(3) must land
    // exactly where the window placed it.
    QTest::newRow("PicTo(3)") << "PicTo" << 3 << QList<int>{10200, 5280, 3252, 3852} << 8.0 << false;
    QTest::newRow("cmdGo") << "cmdGo" << -1 << QList<int>{3360, 4080, 1452, 612} << 8.0 << false;
    QTest::newRow("Restart") << "Restart" << -1 << QList<int>{13440, 3480, 1332, 612} << 8.0 << false;
    QTest::newRow("txtBrightness") << "txtBrightness" << -1 << QList<int>{13440, 1560, 612, 444} << 12.52 << false;
    QTest::newRow("PicFrom(0)") << "PicFrom" << 0 << QList<int>{360, 360, 4812, 3612} << 12.52 << false;
    QTest::newRow("Label2(0)") << "Label2" << 0 << QList<int>{720, 4680, 2052, 612} << 8.0 << false;
    // Label1 is the only row with bold and italic both on. In every other row both must be off.
    QTest::newRow("Label1") << "Label1" << -1 << QList<int>{10800, 1560, 2652, 492} << 12.52 << true;
}

void WindowTest::placements()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QList<int>, twips);
    QFETCH(qreal, points);
    QFETCH(bool, boldItalic);
    Harness h;
    using forms::twipsToPixels;
    // An index of -1 asks for a control without an index, as the design table does.
    const QWidget* w = h.form->window().control(name.toStdString(), index);
    QCOMPARE(w->geometry(), QRect(twipsToPixels(twips[0]), twipsToPixels(twips[1]), twipsToPixels(twips[2]),
                                  twipsToPixels(twips[3])));
    // Point sizes are compared exactly, so a size such as 12.52 must reach the widget unrounded.
    QCOMPARE(w->font().pointSizeF(), points);
    QCOMPARE(w->font().bold(), boldItalic);
    QCOMPARE(w->font().italic(), boldItalic);
}

void WindowTest::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    // Captions are compared exactly, with every blank. captionBlanks counts the long runs of
    // blanks separately because they are hard to check by eye here.
    QTest::newRow("cmdGo2") << "cmdGo2" << -1 << "Go";
    QTest::newRow("cmdGo") << "cmdGo" << -1 << "Go";
    QTest::newRow("cmdGo1") << "cmdGo1" << -1 << "Go";
    QTest::newRow("Restart") << "Restart" << -1 << "Restart";
    QTest::newRow("cmdQuit") << "cmdQuit" << -1 << "Quit";
    QTest::newRow("Label2(5)") << "Label2" << 5
        << "If a > 4 then a =4 in the logistic map                                 If a < 4 then a = 4 in the "
           "hyperincursive equation";
    QTest::newRow("Label2(1)") << "Label2" << 1
        << "The receiver observes the representation at the network using incursion.                        "
           "                       The original signal is reconstructed. ";
    QTest::newRow("Label2(4)") << "Label2" << 4
        << "Social systems can use hyperincursion for the communication of meaning:       x(t) = a x(t+1) [1 - "
           "x(t+1)]    (Two solutions are possible.)";
    QTest::newRow("Label2(3)") << "Label2" << 3 << "Using the logistic map:          x(t) = a x(t+1) [1 - x(t+1)]";
    QTest::newRow("Label2(2)") << "Label2" << 2
        << "Individual observers can give meaning to events using incursion:                                     "
           "x(t) = a x(t) [1 - x(t+1)]";
    QTest::newRow("Label2(0)") << "Label2" << 0
        << "1 < a < 3: transitions;                  3 < a < 3.57: oscillations;           3.57 < a < 4 chaos";
    QTest::newRow("Label1") << "Label1" << -1 << "bifurcation parameter";
}

void WindowTest::captions()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, caption);
    Harness h;
    QWidget* w = h.form->window().control(name.toStdString(), index);
    // Only labels and push buttons appear in these rows, so a widget that is not a label is
    // treated as a button.
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), caption);
    else
        QCOMPARE(qobject_cast<QPushButton*>(w)->text(), caption);
}

void WindowTest::captionBlanks_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("runs"); // runs of two or more blanks, in order
    // For example, Label2(0) is 97 characters long with runs of 18 and 11 blanks: the two gaps at
    // which it breaks into the three lines that rangesOfAReadInThreeLines expects.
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
    // Static, so the pattern is compiled once for all rows.
    static const QRegularExpression blanks(" {2,}");
    // globalMatch returns matches from left to right, so the list of run lengths compares in
    // order.
    for (auto it = blanks.globalMatch(caption); it.hasNext();)
        found << int(it.next().capturedLength());
    QCOMPARE(found, runs);
    // Only Label2(1) ends in a blank; every other caption must not.
    QCOMPARE(caption.endsWith(' '), index == 1);
}

void WindowTest::captionsShowWhole_data()
{
    // Only labels get rows here; buttons are not checked for wrapping.
    addControlRows([](const forms::ControlDesign& c) { return c.kind == ControlKind::Label; });
}

// Every line of every caption lies inside its label at the label's design
// size (the design test holds size and font to the table).
void WindowTest::captionsShowWhole()
{
    QFETCH(const forms::ControlDesign*, control);
    Harness h;
    // Waits until the window exists on screen and is exposed, so the label's size and font are
    // settled before anything is measured or rendered.
    processEventsUntil([&] { return h.form->window().windowHandle() && h.form->window().windowHandle()->isExposed(); });
    auto& label = *static_cast<QLabel*>(widgetOf(*h.form, *control));
    const CaptionLayout caption(label);
    // The layout is the label's own: drawn, it gives exactly what it paints.
    QCOMPARE(caption.drawnLike(label), paintedCaption(label));
    // QFontMetrics' word-wrapped bounding height must equal the last line's bottom rounded up.
    // This is a second check that CaptionLayout breaks lines as Qt does.
    QCOMPARE(label.fontMetrics()
                 .boundingRect(label.contentsRect(), int(label.alignment()) | Qt::TextWordWrap, label.text())
                 .height(),
             qCeil(caption.bottom(caption.lineCount() - 1)));
    // Each line must end within the contents height; the message numbers lines from 1.
    for (int line = 0; line < caption.lineCount(); ++line)
        QVERIFY2(caption.bottom(line) <= label.contentsRect().height(),
                 qPrintable(QString("line %1 \"%2\" ends at %3, below the label's %4 pixels")
                                .arg(line + 1)
                                .arg(caption.text(line))
                                .arg(caption.bottom(line))
                                .arg(label.contentsRect().height())));
}

void WindowTest::rangesOfAReadInThreeLines()
{
    Harness h;
    // No exposure wait is needed: the layout uses only the label's text, font, alignment and
    // contents width.
    const CaptionLayout caption(h.form->Label2(0));
    QStringList lines;
    for (int line = 0; line < caption.lineCount(); ++line)
        lines << caption.text(line);
    QCOMPARE(lines, QStringList({"1 < a < 3: transitions;", "3 < a < 3.57: oscillations;", "3.57 < a < 4 chaos"}));
}

void WindowTest::focusOrderAndStacking()
{
    Harness h;
    // Focus: every control but the labels, by ascending focus number.
    QStringList chain;
    // Walks the focus chain from PicFrom(0) until it comes round to PicFrom(0) again, so the order
    // is read starting from the first control.
    QWidget* w = &h.form->PicFrom(0);
    do {
        // Only direct children of the window that take focus are listed. This skips the labels,
        // which have NoFocus, and any widgets nested inside controls.
        if (w->focusPolicy() != Qt::NoFocus && w->parentWidget() == &h.form->window())
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != &h.form->PicFrom(0));
    QCOMPARE(chain, QStringList({"PicFrom(0)", "PicTo(0)", "txtBrightness", "cmdQuit", "PicTo(1)", "PicTo(2)",
                                 "Restart", "cmdGo1", "cmdGo", "cmdGo2", "PicTo(3)"}));
    // Each of the six Label2 entries must refuse focus.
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
    // The window starts maximized; normalGeometry holds the size it returns to when restored.
    QVERIFY(h.form->window().windowState() & Qt::WindowMaximized);
    QCOMPARE(h.form->window().normalGeometry().size(), QSize(1018, 782));
    // PicTo(0) starts out showing the very picture PicFrom(0) holds.
    QCOMPARE(h.form->PicTo(0).picture(), h.form->PicFrom(0).picture());
    QCOMPARE(h.form->PicFrom(0).picture().size(), QSize(400, 308));
    QCOMPARE(h.form->PicTo(1).picture().size(), QSize(219, 289));
    QCOMPARE(h.form->PicTo(2).picture().size(), QSize(384, 331));
    QCOMPARE(h.form->PicTo(3).picture().size(), QSize(261, 313));
    QCOMPARE(h.form->mousePointer(), forms::kDefaultPointer);
    // param starts as an Empty Variant and param2 as 0.
    QCOMPARE(h.form->param.type(), Variant::Type::Empty);
    QCOMPARE(h.form->param2, 0.0f);
    // Focus starts on PicFrom(0), the first control in the focus chain.
    QVERIFY(QApplication::focusWidget() == &h.form->PicFrom(0));
    QVERIFY(!h.form->window().windowIcon().isNull());
}

void WindowTest::onlyTheButtonsStartAnything()
{
    Harness h;
    // Every pass pumps, so a count still at 0 afterwards shows that no pass ever started.
    int pumps = 0;
    h.onPump([&] { ++pumps; });
    const QImage before = h.form->PicTo(1).image();
    QTest::keyClicks(&h.form->txtBrightness(), "4");
    // Return, Enter and Escape in the box must trigger no button; autoDefault is off on every
    // button.
    QTest::keyClick(&h.form->txtBrightness(), Qt::Key_Return);
    QTest::keyClick(&h.form->txtBrightness(), Qt::Key_Enter);
    QTest::keyClick(&h.form->txtBrightness(), Qt::Key_Escape);
    QTest::mouseClick(&h.form->Label2(2), Qt::LeftButton);
    QTest::mouseClick(&h.form->PicTo(1), Qt::LeftButton);
    QTest::mouseClick(&h.form->PicFrom(0), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(pumps, 0);
    // The typed "4" is kept and left for the button press below to use.
    QCOMPARE(h.form->txtBrightness().text(), QString("4"));
    QCOMPARE(h.form->param2, 0.0f);
    QCOMPARE(h.form->PicTo(1).image(), before);

    // The same box and a button press do start the pass.
    h.click(h.form->cmdGo1());
    h.settle();
    // The same text box content does start a pass once a Go button is clicked.
    QVERIFY(pumps > 0);
}

// What each "Go" does around its passes, seen from its event pumps: a press
// that ends after its first iteration, the other two Go buttons disabled
// before it and every Go button disabled at every pump, so that each step
// that enables one shows.
void WindowTest::handlerSteps_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("pumpsBesidePasses");
    QTest::addColumn<bool>("preparedAtFirstPump");
    QTest::addColumn<float>("param2AtFirstPump");
    QTest::addColumn<QStringList>("enabledAtLastPump");
    QTest::newRow("cmdGo: pumps before its pass, disables itself")
        << "cmdGo" << 1 << 2 << false << 0.0f << QStringList{};
    QTest::newRow("cmdGo1: pumps before its pass, enables cmdGo after it")
        << "cmdGo1" << 1 << 2 << false << 0.0f << QStringList{"cmdGo"};
    // cmdGo2 has its target prepared and param2 at 1 before its first pump, and makes two passes.
    QTest::newRow("cmdGo2: no pump before its passes, enables cmdGo2 after them")
        << "cmdGo2" << 2 << 1 << true << 1.0f << QStringList{"cmdGo2"};
}

void WindowTest::handlerSteps()
{
    QFETCH(QString, button);
    QFETCH(int, passes);
    QFETCH(int, pumpsBesidePasses);
    QFETCH(bool, preparedAtFirstPump);
    QFETCH(float, param2AtFirstPump);
    QFETCH(QStringList, enabledAtLastPump);
    Harness h;
    const QStringList goButtons{"cmdGo", "cmdGo1", "cmdGo2"};
    const auto go = [&](const QString& name) -> QPushButton& { return h.form->window().button(name.toStdString()); };
    const auto enabled = [&] {
        QStringList on;
        for (const QString& b : goButtons)
            if (go(b).isEnabled())
                on << b;
        return on;
    };
    // The target's index is the button's place in goButtons: cmdGo draws in PicTo(0), cmdGo1 in
    // PicTo(1) and cmdGo2 in PicTo(2).
    PictureBox& target = h.form->PicTo(int(goButtons.indexOf(button)));
    struct Pump {
        bool hourglass;
        QStringList enabled;
        bool targetPrepared;
        float param2;
    };
    std::vector<Pump> pumps;
    h.onPump([&] {
        pumps.push_back({h.form->mousePointer() == forms::kHourglassPointer, enabled(), target.autoRedraw(),
                         h.form->param2});
        // Every Go button is disabled at every pump, so any button enabled at a later pump was
        // enabled by the handler in between.
        h.form->param2 = 0; // the run ends after its first iteration
        for (const QString& b : goButtons)
            go(b).setEnabled(false);
    });
    // The other two buttons are disabled before the press. Finding all three enabled at the first
    // pump therefore shows the handler enables them itself.
    for (const QString& b : goButtons)
        if (b != button)
            go(b).setEnabled(false);
    h.type("4");
    h.click(go(button));
    h.settle();
    QVERIFY(h.errors.empty());

    // A pass pumps once after each row, one row beyond the inner area included.
    const int rows = sourceVisible(*h.form).height() + 1;
    QCOMPARE(int(pumps.size()), passes * rows + pumpsBesidePasses);
    QCOMPARE(pumps.front().enabled, goButtons);
    QCOMPARE(pumps.front().targetPrepared, preparedAtFirstPump);
    QCOMPARE(pumps.front().param2, param2AtFirstPump);
    // The hourglass from the start to the end of the first iteration.
    for (std::size_t i = 0; i + 1 < pumps.size(); ++i)
        QVERIFY2(pumps[i].hourglass, qPrintable(QString("no hourglass at pump %1").arg(i + 1)));
    QVERIFY(!pumps.back().hourglass);
    QCOMPARE(pumps.back().enabled, enabledAtLastPump);
}

void WindowTest::logisticTwoIterations()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    h.type("3.7");
    // The run ends when the source picture has been replaced twice, which is after two logistic
    // iterations.
    endAfterIterations(h, 2);
    h.click(h.form->cmdGo());
    h.runToEnd();

    const Variant a = Variant::fromSingle(3.7f);
    const auto logistic = [&a](std::int16_t c) { return maps::logisticChannel(a, c); };
    // Each iteration maps the previous result, so the source ends up as the start picture with the
    // map applied twice.
    QCOMPARE(h.form->PicFrom(0).picture(), mapped(mapped(start, logistic), logistic));
    QVERIFY(h.errors.empty());
    QCOMPARE(h.form->param, a);
    // param keeps the typed a as a Single; param2 is 1 when the run ends.
    QCOMPARE(h.form->param2, 1.0f);
    // The logistic handler leaves its own button disabled and the other two enabled.
    QVERIFY(!h.form->cmdGo().isEnabled());
    QVERIFY(h.form->cmdGo1().isEnabled() && h.form->cmdGo2().isEnabled());
    QCOMPARE(h.form->mousePointer(), forms::kDefaultPointer);
}

void WindowTest::logisticParameterAboveFour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Variant>("param");
    QTest::newRow("4 stays a single") << "4" << Variant::fromSingle(4.0f);
    // Above 4 the parameter becomes the Integer 4, while exactly 4 stays a Single.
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
    // The type is compared on its own so that a Single 4 cannot pass where the Integer 4 is
    // expected.
    QCOMPARE(h.form->param.type(), param.type());
    const Variant four = Variant::fromSingle(4.0f);
    // Every row expects the picture a Single 4 gives, so the Integer 4 must draw the same.
    QCOMPARE(h.form->PicTo(0).image(), mapped(start, [&](std::int16_t c) { return maps::logisticChannel(four, c); }));
}

void WindowTest::parameterErrors_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<QStringList>("says"); // the first words, what was wrong, what would do
    const QString typeANumber = "Type a number such as 3.7, with a dot.";
    // Each of the three buttons gets the same five bad inputs.
    for (int button = 0; button < 3; ++button) {
        const char* name[] = {"cmdGo", "cmdGo1", "cmdGo2"};
        QTest::addRow("%s, empty box", name[button])
            << button << "" << ErrorKind::TypeMismatch
            << QStringList{"Type mismatch: ", "the bifurcation parameter is empty", typeANumber};
        QTest::addRow("%s, abc", name[button])
            << button << "abc" << ErrorKind::TypeMismatch
            << QStringList{"Type mismatch: ", "the bifurcation parameter \"abc\" is not a number", typeANumber};
        QTest::addRow("%s, 3,7", name[button])
            << button << "3,7" << ErrorKind::TypeMismatch
            << QStringList{"Type mismatch: ", "\"3,7\" is not a number", typeANumber};
        QTest::addRow("%s, 1e39", name[button])
            << button << "1e39" << ErrorKind::Overflow
            << QStringList{"Overflow: ", "\"1e39\" is larger than about 3.4e38", "Type a smaller number"};
        // The leading blank is kept and must appear inside the quotes of the message.
        QTest::addRow("%s, -1e39", name[button])
            << button << " -1e39" << ErrorKind::Overflow
            << QStringList{"Overflow: ", "\" -1e39\" is below about -3.4e38", "Type a number such as 3.7."};
    }
}

void WindowTest::parameterErrors()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    QFETCH(ErrorKind, kind);
    QFETCH(QStringList, says);
    Harness h;
    QPushButton* buttons[] = {&h.form->cmdGo(), &h.form->cmdGo1(), &h.form->cmdGo2()};
    std::vector<QImage> before;
    // Snapshots all four targets so the test can show a rejected parameter draws nothing anywhere.
    for (int i = 0; i < 4; ++i)
        before.push_back(h.form->PicTo(i).image());
    h.type(text);
    h.click(*buttons[button]);
    h.settle();

    QCOMPARE(h.errors.size(), std::size_t(1));
    QCOMPARE(h.errors[0].kind(), kind);
    const QString message = h.errors[0].what();
    // takeFirst removes the expected opening, so the loop checks only the remaining parts, which
    // may appear anywhere in the message.
    QVERIFY2(message.startsWith(says.takeFirst()), qPrintable(message));
    for (const QString& part : says)
        QVERIFY2(message.contains(part), qPrintable(message));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(h.form->PicTo(i).image(), before[i]);
    QCOMPARE(h.form->PicFrom(0).picture(), builtIn("source-400x308.bmp"));
    QCOMPARE(h.form->mousePointer(), forms::kDefaultPointer);
    // param2 reads 1 after the rejected press.
    QCOMPARE(h.form->param2, 1.0f);
    // The error is reported, and the program has not ended.
    QVERIFY(!h.ended);

    // The program goes on: the next press with a good parameter runs.
    h.type("1000000");
    h.click(h.form->cmdGo1());
    h.settle();
    QCOMPARE(h.errors.size(), std::size_t(1));
    QVERIFY(h.form->PicTo(1).image() != before[1]);
}

// Cut at Qt's default limit of 32767 characters, these leading zeros would
// read as a = 0; and a key typed past that limit would be dropped.
void WindowTest::parameterOfAnyLength()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    // 40000 zeros then a 4. With the extra typed "0" the box reads as 40, which is the a the
    // incursive map is checked with below.
    const QString text = QString(40000, '0') + "4";
    h.type(text);
    // A key typed after more than 40000 characters must still be accepted.
    QTest::keyClicks(&h.form->txtBrightness(), "0");
    QCOMPARE(h.form->txtBrightness().text(), text + "0");
    h.click(h.form->cmdGo1());
    h.settle();
    QVERIFY(h.errors.empty());
    QCOMPARE(h.form->PicTo(1).image(), mapped(start, [](std::int16_t c) { return maps::incursiveChannel(40.0f, c); }));
}

void WindowTest::logisticOverflowKeepsDrawnRows()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    const QImage before = h.form->PicTo(0).image();
    // With a = -513 some channel value overflows during the first logistic iteration.
    h.type("-513");
    h.click(h.form->cmdGo());
    h.settle();

    QCOMPARE(h.errors.size(), std::size_t(1));
    QCOMPARE(h.errors[0].kind(), ErrorKind::Overflow);
    const QString message = h.errors[0].what();
    QVERIFY2(message.startsWith("Overflow: the logistic map with a = -513 gives a number too far from zero to store "
                                "at channel value "),
             qPrintable(message));
    // The message gives the hint of -512 or more as the smallest a that works.
    QVERIFY2(message.endsWith(". Try an a of -512 or more; from 0 to 4 it shows transitions, oscillations and chaos."),
             qPrintable(message));
    // Everything drawn before the failing pixel stays; nothing after it is.
    const Variant a = Variant::fromSingle(-513.0f);
    const QImage expected = mapped(start, [&](std::int16_t c) { return maps::logisticChannel(a, c); });
    const QImage shown = h.form->PicTo(0).image();
    bool failedSeen = false;
    // Walks the pixels in drawing order, row by row, and stops at the first pixel where any
    // channel overflows.
    for (int y = 0; y < start.height() && !failedSeen; ++y)
        for (int x = 0; x < start.width() && !failedSeen; ++x) {
            const maps::Channels c = maps::splitColour(maps::colourFromRgb32(start.pixel(x, y)));
            // A pixel fails if any one of its three channels overflows on conversion.
            const bool fails = maps::logisticChannel(a, c.red).conversionOverflow
                || maps::logisticChannel(a, c.green).conversionOverflow
                || maps::logisticChannel(a, c.blue).conversionOverflow;
            if (fails) {
                failedSeen = true;
                QCOMPARE(shown.pixel(x, y), before.pixel(x, y));
                // The pixel after the failing one is checked too, when one exists, showing drawing
                // stopped at the failure.
                if (x + 1 < start.width())
                    QCOMPARE(shown.pixel(x + 1, y), before.pixel(x + 1, y));
            } else {
                QCOMPARE(shown.pixel(x, y), expected.pixel(x, y));
            }
        }
    QVERIFY(failedSeen);
    // The source picture is untouched, because the iteration never finished.
    QCOMPARE(h.form->PicFrom(0).picture(), builtIn("source-400x308.bmp"));
    QCOMPARE(h.form->mousePointer(), forms::kDefaultPointer);
}

// A "Go" pressed during a logistic run stores its own a into param, which
// the run beneath shares once it goes on.
void WindowTest::nestedGoChangesTheParameterOfTheRunBeneath()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    constexpr int kNestAfterRow = 100;
    // Both runs end after their first iteration.
    pressNestedAfterRow(h, kNestAfterRow, &Form1::cmdGo, "3.7", [&h] { h.form->param2 = 0; });
    h.type("2.5");
    h.click(h.form->cmdGo());
    h.settle();
    QVERIFY(h.errors.empty());

    // The nested run drew its whole iteration from the built-in picture and
    // made it the source; the run beneath then drew its remaining rows from
    // that source, with a = 3.7.
    const Variant a = Variant::fromSingle(3.7f);
    const auto logistic = [&a](std::int16_t c) { return maps::logisticChannel(a, c); };
    const QImage nested = mapped(start, logistic);
    // Rows 0 to 100 (101 rows) come from the nested iteration. The rows after them are the map
    // applied a second time to the nested result, which by then was the source.
    QCOMPARE(h.form->PicFrom(0).picture(), rowsOver(nested, kNestAfterRow, mapped(nested, logistic)));
    // param holds the nested press's a, shared by both runs.
    QCOMPARE(h.form->param, a);
}

void WindowTest::pixelsBeyondTheInnerArea()
{
    Harness h;
    PictureBox& from = h.form->PicFrom(0);
    // Pixel scale makes inner sizes in scale units equal pixel counts, so innerWidth() compares
    // with the pixel width.
    from.setScaleMode(PictureBox::kScalePixels);
    const int w = from.innerWidthPixels();
    const int hgt = from.innerHeightPixels();
    QCOMPARE(from.innerWidth(), float(w));
    // The walk goes one column and one row beyond the inner area; the box
    // offers it rows of the inner width and no row beyond the last, so what
    // it reads there is black.
    QCOMPARE(from.shownRow(0).size(), std::size_t(w));
    QCOMPARE(from.shownRow(hgt - 1).size(), std::size_t(w));
    // Reading one row past the inner area yields an empty row.
    QVERIFY(from.shownRow(hgt).empty());

    // And nothing drawn there shows: the persistent image ends at the edge.
    h.type("2.5");
    endAfterIterations(h, 1);
    h.click(h.form->cmdGo());
    h.runToEnd();
    // The target's image is exactly the inner area, so the extra row and column drawn have nowhere
    // to show.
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
    // The incursion target takes the source's outer size and widget size.
    QCOMPARE(target.outerWidth(), h.form->PicFrom(0).outerWidth());
    QCOMPARE(target.outerHeight(), h.form->PicFrom(0).outerHeight());
    QCOMPARE(target.size(), h.form->PicFrom(0).size());
    QCOMPARE(target.image(), mapped(start, [](std::int16_t c) { return maps::incursiveChannel(4.0f, c); }));
    // Incursion leaves the source picture as it was.
    QCOMPARE(h.form->PicFrom(0).picture(), sourcePicture);
    // One pump at the start, one after each row (one beyond), one at the end.
    QCOMPARE(pumps, 1 + (start.height() + 1) + 1);
    // After incursion all three Go buttons are enabled.
    QVERIFY(h.form->cmdGo().isEnabled() && h.form->cmdGo1().isEnabled() && h.form->cmdGo2().isEnabled());
    QCOMPARE(h.form->mousePointer(), forms::kDefaultPointer);
    QCOMPARE(h.form->param2, 1.0f);
    QVERIFY(h.errors.empty());
}

void WindowTest::incursionNestedInIncursion()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    constexpr int kNestAfterRow = 100;
    // Presses cmdGo1 with a = 1 after row 100 of an outer incursion run with a = 4.
    pressNestedAfterRow(h, kNestAfterRow, &Form1::cmdGo1, "1");
    h.type("4");
    h.click(h.form->cmdGo1());
    h.settle();

    const QImage outer = mapped(start, [](std::int16_t c) { return maps::incursiveChannel(4.0f, c); });
    const QImage nested = mapped(start, [](std::int16_t c) { return maps::incursiveChannel(1.0f, c); });
    // Rows 0 to 100 show the nested run with a = 1. The outer run keeps its own a = 4 for its
    // remaining rows, unlike the logistic case, where the nested a carried over.
    QCOMPARE(h.form->PicTo(1).image(), rowsOver(nested, kNestAfterRow, outer));
    QVERIFY(h.errors.empty());
}

// Starts a logistic run, presses cmdGo1 inside the pump that follows the second source
// replacement, and ends the run at the first outer pump after the nested one has run.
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
                // The click runs the incursion handler inside this pump, so its own pumps come in
                // at depth 2.
                h.click(h.form->cmdGo1()); // runs nested in this pump
            }
        }
        // Depth 2 marks the nested incursion. The first pump back at depth 1 after it ends the
        // logistic run.
        if (h.runtime.depth() == 2)
            nestedRan = true;
        else if (nestedRan)
            h.runtime.requestEnd(); // back in the logistic run
    });
    h.click(h.form->cmdGo());
    h.runToEnd();

    const Variant a = Variant::fromSingle(3.7f);
    const auto logistic = [&a](std::int16_t c) { return maps::logisticChannel(a, c); };
    // The nested incursion read the source as it stood after two logistic iterations.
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
    // a = -1 may fail as either division by zero or overflow. The message opening uses whichever
    // kind was raised.
    QVERIFY(h.errors[0].kind() == ErrorKind::DivisionByZero || h.errors[0].kind() == ErrorKind::Overflow);
    const QString message = h.errors[0].what();
    const QString kind = QString::fromUtf8(numeric::errorName(h.errors[0].kind()));
    QVERIFY2(message.startsWith(kind + ": the incursive map with a = -1 "), qPrintable(message));
    // The hint names 0 or more as the range of a to try.
    QVERIFY2(message.endsWith(". A negative a can do this; try an a of 0 or more."), qPrintable(message));
    QCOMPARE(h.form->mousePointer(), forms::kDefaultPointer);
    // The program goes on after the error.
    QVERIFY(!h.ended);
}

void WindowTest::hyperincursionOneIteration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("r");
    QTest::addColumn<float>("a");
    QTest::addColumn<bool>("lower");
    // r below 0.5 takes the lower solution, and 0.5 or above takes the upper one. An a below 4 is
    // raised to 4; an a above 4 is kept.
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
    // The single random value the handler draws in this row.
    h.random.values = {r};
    h.type(text);
    // The flag at 0 by the end of the first iteration ends the run there.
    h.onPump([&] { h.form->param2 = 0; });
    h.click(h.form->cmdGo2());
    h.settle();

    const auto solution = lower ? maps::Solution::Lower : maps::Solution::Upper;
    // The first pass maps the source with the chosen solution into PicTo(2). The second maps that
    // result with the incursive map and the same a into PicTo(3).
    const QImage pass1 = mapped(start, [&](std::int16_t c) { return maps::hyperincursiveChannel(a, solution, c); });
    QCOMPARE(h.form->PicTo(2).image(), pass1);
    QCOMPARE(h.form->PicTo(3).image(), mapped(pass1, [&](std::int16_t c) { return maps::incursiveChannel(a, c); }));
    for (int y = 0; y < pass1.height(); ++y)
        for (int x = 0; x < pass1.width(); ++x) {
            const maps::Channels c = maps::splitColour(maps::colourFromRgb32(pass1.pixel(x, y)));
            // Every channel of the lower solution is at most 128, and every channel of the upper
            // one at least 128.
            for (int v : {c.red, c.green, c.blue})
                QVERIFY(lower ? v <= 128 : v >= 128);
        }
    QCOMPARE(h.form->PicTo(3).size(), h.form->PicFrom(0).size());
    QVERIFY(h.form->cmdGo2().isEnabled());
    QCOMPARE(h.form->mousePointer(), forms::kDefaultPointer);
    // One iteration draws exactly one random value.
    QCOMPARE(h.random.draws, 1);
    QVERIFY(h.errors.empty());
}

void WindowTest::hyperincursionReseedsBeforeEveryDraw()
{
    Harness h;
    const QImage start = sourceVisible(*h.form);
    // Three draws, handed out in this order, one per iteration.
    h.random.values = {0.25f, 0.75f, 0.1f};
    h.type("5");
    h.onPump([&] {
        // The run ends after the third draw, so there are exactly three iterations.
        if (h.random.draws == 3)
            h.form->param2 = 0;
    });
    h.click(h.form->cmdGo2());
    h.settle();
    QCOMPARE(h.random.draws, 3);
    QCOMPARE(h.random.reseeds, 3);
    // Three reseeds for three draws, with none drawn before a reseed, so a reseed precedes every
    // draw.
    QCOMPARE(h.random.drawsBeforeReseed, 0);
    // The last iteration (r = 0.1) took the lower solution of the built-in source.
    QCOMPARE(h.form->PicTo(2).image(), mapped(start, [](std::int16_t c) {
                 return maps::hyperincursiveChannel(5.0f, maps::Solution::Lower, c);
             }));
}

// QTEST_MAIN creates the application and runs every test slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(WindowTest)
#include "test_window.moc"
