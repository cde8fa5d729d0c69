#pragma once

#include "maps/pixel_pass.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <cstdint>

namespace forms {

// A picture box: shows a picture from the top-left corner of its inner area,
// cut at the edges, inside a sunken 2-pixel border. With persistent drawing
// on, pixels set into it go into a persistent image of the inner area's size
// that survives repaints and can be taken as a picture.
//
// Outer sizes are in twips (15 to the pixel); inner sizes are in the box's
// scale units: twips by default, pixels in scale mode 3.
class PictureBox final : public QWidget, public maps::PassBox {
public:
    static constexpr std::int16_t kScaleTwips = 1;
    static constexpr std::int16_t kScalePixels = 3;
    static constexpr int kBorder = 2;
    // What shows where no picture covers the inner area.
    static constexpr std::uint32_t kBackground = 0xfff0f0f0u;

    explicit PictureBox(QWidget* parent = nullptr);

    // The displayed picture. Setting it clears any drawing; setting the very
    // picture already shown changes nothing and repaints nothing.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    // The persistent image: what the inner area shows, drawing included.
    QImage image();

    void setAutoRedraw(bool on);
    bool autoRedraw() const { return autoRedraw_; }
    void setScaleMode(std::int16_t mode);
    std::int16_t scaleMode() const { return scaleMode_; }

    float outerWidth() const { return outerWidthTwips_; }
    float outerHeight() const { return outerHeightTwips_; }
    void setOuterWidth(float twips);
    void setOuterHeight(float twips);
    // Places the box (twips) as a window design does.
    void setOuterGeometry(float leftTwips, float topTwips, float widthTwips, float heightTwips);

    int innerWidthPixels() const;
    int innerHeightPixels() const;

    // maps::PassBox
    float innerWidth() const override;
    float innerHeight() const override;
    std::span<const std::uint32_t> shownRow(int row) override;
    std::span<std::uint32_t> drawingRow(int row) override;
    void rowDrawn(int row) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QImage composeInnerArea(const QImage& over) const;
    QImage& surface();
    void applyOuterSize();
    void paintDrawnRows();

    QImage picture_;
    QImage canvas_;   // persistent image, with persistent drawing on
    QImage composed_; // what shows without persistent drawing, built lazily
    bool autoRedraw_ = false;
    bool canvasDrawnOn_ = false;
    std::int16_t scaleMode_ = kScaleTwips;
    float outerWidthTwips_ = 0;
    float outerHeightTwips_ = 0;
    QRect unpainted_; // rows drawn and not yet painted
    QElapsedTimer sincePaint_;
    QBasicTimer paintTimer_;
};

} // namespace forms
