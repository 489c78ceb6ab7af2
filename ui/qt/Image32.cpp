#include "Image32.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include "CentredImage.h"

TImage32::TImage32(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    repaintLater_.setSingleShot(true);
    connect(&repaintLater_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TImage32::Changed() {
    const qint64 since = sinceLastPaint_.isValid() ? sinceLastPaint_.elapsed() : RepaintIntervalMs;
    if (since >= RepaintIntervalMs) {
        repaintLater_.stop();
        update();
    } else if (!repaintLater_.isActive()) {
        repaintLater_.start(int(RepaintIntervalMs - since));
    }
}

void TImage32::SetColor(const QColor& color) {
    color_ = color;
    update();
}

QPoint TImage32::BitmapOrigin() const {
    const TImageOrigin origin = CentredImageOrigin(width(), height(), bitmap_);
    return {origin.X, origin.Y};
}

void TImage32::paintEvent(QPaintEvent*) {
    sinceLastPaint_.start();
    QPainter painter(this);
    if (bitmap_.Empty()) {
        painter.fillRect(rect(), color_);
        return;
    }
    const QRect target(BitmapOrigin(), QSize(bitmap_.Width(), bitmap_.Height()));
    for (const QRect& part : QRegion(rect()).subtracted(target)) painter.fillRect(part, color_);

    // The bitmap's pixels are 0xAARRGGBB words with alpha 255 and rows without
    // a gap, which is QImage's RGB32 layout: wrap them in place, no copy.
    const QImage image(reinterpret_cast<const uchar*>(bitmap_.Bits()), bitmap_.Width(), bitmap_.Height(),
                       qsizetype(bitmap_.Width()) * 4, QImage::Format_RGB32);
    painter.drawImage(target.topLeft(), image);
}
