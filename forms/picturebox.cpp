#include "picturebox.h"

#include "pace.h"
#include "twips.h"

#include <QPaintEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace forms {

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void PictureBox::setPicture(const QImage& picture)
{
    const bool samePicture = !picture_.isNull() && picture.cacheKey() == picture_.cacheKey();
    if (samePicture && (!autoRedraw_ || !canvasDrawnOn_))
        return;
    picture_ = picture.format() == QImage::Format_RGB32 ? picture
                                                        : picture.convertToFormat(QImage::Format_RGB32);
    composed_ = QImage();
    if (autoRedraw_) {
        canvas_ = composeInnerArea(QImage());
        canvasDrawnOn_ = false;
    }
    update();
}

QImage PictureBox::image()
{
    return surface();
}

void PictureBox::setAutoRedraw(bool on)
{
    if (on == autoRedraw_)
        return;
    autoRedraw_ = on;
    canvas_ = on ? composeInnerArea(QImage()) : QImage();
    canvasDrawnOn_ = false;
}

void PictureBox::setScaleMode(std::int16_t mode)
{
    scaleMode_ = mode;
}

void PictureBox::setOuterWidth(float twips)
{
    outerWidthTwips_ = twips;
    applyOuterSize();
}

void PictureBox::setOuterHeight(float twips)
{
    outerHeightTwips_ = twips;
    applyOuterSize();
}

void PictureBox::setOuterGeometry(float leftTwips, float topTwips, float widthTwips, float heightTwips)
{
    move(twipsToPixels(leftTwips), twipsToPixels(topTwips));
    outerWidthTwips_ = widthTwips;
    outerHeightTwips_ = heightTwips;
    applyOuterSize();
}

void PictureBox::applyOuterSize()
{
    resize(twipsToPixels(outerWidthTwips_), twipsToPixels(outerHeightTwips_));
}

int PictureBox::innerWidthPixels() const
{
    return std::max(0, width() - 2 * kBorder);
}

int PictureBox::innerHeightPixels() const
{
    return std::max(0, height() - 2 * kBorder);
}

float PictureBox::innerWidth() const
{
    const float pixels = static_cast<float>(innerWidthPixels());
    return scaleMode_ == kScalePixels ? pixels : pixels * kTwipsPerPixel;
}

float PictureBox::innerHeight() const
{
    const float pixels = static_cast<float>(innerHeightPixels());
    return scaleMode_ == kScalePixels ? pixels : pixels * kTwipsPerPixel;
}

std::span<const std::uint32_t> PictureBox::shownRow(int row)
{
    if (row < 0 || row >= innerHeightPixels())
        return {};
    const QImage& shown = surface();
    return {reinterpret_cast<const std::uint32_t*>(shown.constScanLine(row)),
            static_cast<std::size_t>(shown.width())};
}

std::span<std::uint32_t> PictureBox::drawingRow(int row)
{
    if (row < 0 || row >= innerHeightPixels())
        return {};
    QImage& target = surface();
    canvasDrawnOn_ = true;
    return {reinterpret_cast<std::uint32_t*>(target.scanLine(row)), static_cast<std::size_t>(target.width())};
}

void PictureBox::rowDrawn(int row)
{
    // Only the rows drawn are repainted, so showing a pass's progress costs
    // in proportion to what changed. A pass draws rows far more often than a
    // screen shows a new frame, and painting each on its own would cost the
    // program and the X server more than the whole pass: a row drawn within
    // a frame of the last paint waits for the frame's end, and is painted
    // together with the rows drawn meanwhile. Painting happens here or from
    // the box's own timer, never from a posted update request: a handler
    // started from a posted event runs where Qt's event loop holds those back.
    unpainted_ |= QRect(kBorder, kBorder + row, innerWidthPixels(), 1);
    if (!sincePaint_.isValid()) {
        paintDrawnRows();
        return;
    }
    const auto frameLeft = Pace::kFrame - std::chrono::nanoseconds(sincePaint_.nsecsElapsed());
    if (frameLeft <= std::chrono::nanoseconds::zero())
        paintDrawnRows();
    else if (!paintTimer_.isActive())
        paintTimer_.start(int(std::chrono::ceil<std::chrono::milliseconds>(frameLeft).count()), Qt::PreciseTimer, this);
}

void PictureBox::paintDrawnRows()
{
    paintTimer_.stop();
    const QRect rows = unpainted_;
    unpainted_ = QRect();
    sincePaint_.start();
    repaint(rows);
}

void PictureBox::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == paintTimer_.timerId())
        paintDrawnRows();
    else
        QWidget::timerEvent(event);
}

QImage PictureBox::composeInnerArea(const QImage& over) const
{
    const int w = innerWidthPixels();
    const int h = innerHeightPixels();
    if (over.isNull() && picture_.width() == w && picture_.height() == h)
        return picture_; // shares the picture's pixels until drawn on
    QImage area(w, h, QImage::Format_RGB32);
    area.fill(kBackground);
    QPainter painter(&area);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!picture_.isNull())
        painter.drawImage(0, 0, picture_);
    if (!over.isNull())
        painter.drawImage(0, 0, over);
    return area;
}

QImage& PictureBox::surface()
{
    if (autoRedraw_) {
        if (canvas_.width() != innerWidthPixels() || canvas_.height() != innerHeightPixels())
            canvas_ = composeInnerArea(canvas_);
        return canvas_;
    }
    if (composed_.isNull() || composed_.width() != innerWidthPixels()
        || composed_.height() != innerHeightPixels())
        composed_ = composeInnerArea(QImage());
    return composed_;
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (autoRedraw_)
        surface();
    else
        composed_ = QImage();
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect inner(kBorder, kBorder, innerWidthPixels(), innerHeightPixels());
    if (!inner.contains(event->rect()))
        qDrawShadePanel(&painter, rect(), palette(), true, kBorder);
    const QRect area = event->rect() & inner;
    if (area.isEmpty())
        return;
    painter.drawImage(area, surface(), area.translated(-kBorder, -kBorder));
}

} // namespace forms
