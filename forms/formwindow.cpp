#include "formwindow.h"

#include "picturebox.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace forms {

namespace {

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The design's sans face (and any other it may name) is one this platform
// lacks. A metric-compatible free face ships with the program and stands in
// for it, so captions break the same way on every machine and each shows
// whole at its design size.
QFont fontOf(const FontDesign& design)
{
    static const QString standIn = [] {
        const int regular = QFontDatabase::addApplicationFont(":/fonts/LiberationSans-Regular.ttf");
        QFontDatabase::addApplicationFont(":/fonts/LiberationSans-BoldItalic.ttf");
        const QStringList families = QFontDatabase::applicationFontFamilies(regular);
        return families.isEmpty() ? QStringLiteral("Sans Serif") : families.first();
    }();
    QFont font(standIn);
    font.setPointSizeF(design.points);
    font.setWeight(QFont::Weight(design.weight));
    font.setItalic(design.italic);
    font.setUnderline(design.underline);
    font.setStrikeOut(design.strikeOut);
    return font;
}

// Decoded once: every load of the window (each Restart) shares the pixels
// until a pass draws on them.
QImage designPicture(const QString& path)
{
    static QHash<QString, QImage> decoded;
    auto it = decoded.find(path);
    if (it == decoded.end())
        it = decoded.insert(path, QImage(path).convertToFormat(QImage::Format_RGB32));
    return *it;
}

} // namespace

FormWindow::FormWindow(const FormDesign& design)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(qs(design.title));
    // Set, not left to the platform: controls without a font of their own
    // inherit it, so xcb and offscreen lay their captions out alike.
    setFont(fontOf(design.font));
    if (!design.icon.empty()) {
        // One icon for every load of the window: Qt caches an icon's scaled
        // pixmaps under the icon's serial number, so a new QIcon per Restart
        // would add to that cache each time.
        static const QIcon icon(qs(design.icon));
        setWindowIcon(icon);
    }
    setGeometry(twipsToPixels(design.left), twipsToPixels(design.top), twipsToPixels(design.clientWidth),
                twipsToPixels(design.clientHeight));

    for (const ControlDesign& c : design.controls)
        controls_.push_back({&c, build(c)});
    // Siblings created later lie above earlier ones; the design wants the
    // opposite, so raise them from the last to the first.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        it->widget->raise();

    std::vector<Entry> focusable;
    std::copy_if(controls_.begin(), controls_.end(), std::back_inserter(focusable),
                 [](const Entry& e) { return e.design->kind != ControlKind::Label; });
    std::sort(focusable.begin(), focusable.end(),
              [](const Entry& a, const Entry& b) { return a.design->focus < b.design->focus; });
    for (std::size_t i = 1; i < focusable.size(); ++i)
        QWidget::setTabOrder(focusable[i - 1].widget, focusable[i].widget);
}

QWidget* FormWindow::build(const ControlDesign& c)
{
    QWidget* w = nullptr;
    switch (c.kind) {
    case ControlKind::PictureBox: {
        auto* box = new PictureBox(this);
        box->setOuterGeometry(c.left, c.top, c.width, c.height);
        box->setPicture(designPicture(qs(c.picture)));
        w = box;
        break;
    }
    case ControlKind::CommandButton: {
        auto* button = new QPushButton(qs(c.caption), this);
        button->setAutoDefault(false);
        button->setDefault(false);
        w = button;
        break;
    }
    case ControlKind::TextBox: {
        auto* edit = new QLineEdit(qs(c.caption), this);
        // A text box holds text of any length; Qt's would stop at 32767.
        edit->setMaxLength(std::numeric_limits<int>::max());
        w = edit;
        break;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(qs(c.caption), this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = label;
        break;
    }
    }
    if (c.kind != ControlKind::PictureBox)
        w->setGeometry(twipsToPixels(c.left), twipsToPixels(c.top), twipsToPixels(c.width),
                       twipsToPixels(c.height));
    if (c.font)
        w->setFont(fontOf(*c.font));
    w->setObjectName(c.index < 0 ? qs(c.name) : qs(c.name) + QString("(%1)").arg(c.index));
    return w;
}

QWidget* FormWindow::control(std::string_view name, int index) const
{
    for (const Entry& e : controls_)
        if (e.design->name == name && e.design->index == index)
            return e.widget;
    throw std::logic_error("no control " + std::string(name) + " in the window's design");
}

PictureBox& FormWindow::pictureBox(std::string_view name, int index) const
{
    return *static_cast<PictureBox*>(control(name, index));
}

QPushButton& FormWindow::button(std::string_view name) const
{
    return *static_cast<QPushButton*>(control(name));
}

QLineEdit& FormWindow::textBox(std::string_view name) const
{
    return *static_cast<QLineEdit*>(control(name));
}

QLabel& FormWindow::label(std::string_view name, int index) const
{
    return *static_cast<QLabel*>(control(name, index));
}

void FormWindow::setMousePointer(std::int16_t code)
{
    pointer_ = code;
    if (code == kHourglassPointer)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void FormWindow::showAsDesigned()
{
    showMaximized();
    const Entry* first = nullptr;
    for (const Entry& e : controls_)
        if (e.design->kind != ControlKind::Label && (!first || e.design->focus < first->design->focus))
            first = &e;
    if (first)
        first->widget->setFocus();
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    // The program, not the window system, decides when it ends; ignoring the
    // close keeps Qt from hiding the window behind a handler still running.
    event->ignore();
    if (onCloseRequested)
        onCloseRequested();
}

} // namespace forms
