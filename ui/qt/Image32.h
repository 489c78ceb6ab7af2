// The preview surface: a 32-bit bitmap shown unscaled on a background colour.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "Bitmap32.h"

class TImage32 : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)

public:
    explicit TImage32(QWidget* parent = nullptr);

    // The bitmap the control owns for its whole life.
    lumaris::TBitmap32& Bitmap() { return bitmap_; }
    const lumaris::TBitmap32& Bitmap() const { return bitmap_; }
    // Repaints once the toolkit next processes events, or, when the last paint
    // is less than a screen refresh ago, once that refresh interval is over.
    void Changed();

    QColor Color() const { return color_; }
    void SetColor(const QColor& color);

    // Where the bitmap's top-left pixel lands: half the difference of the
    // sizes, each division truncated toward zero.
    QPoint BitmapOrigin() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A run loads frames thousands of times a second, far more often than a
    // screen shows them, and each paint waits for the display server. So the
    // preview is painted at most once an interval, and the latest frame always
    // within one.
    static constexpr int RepaintIntervalMs = 16;

    lumaris::TBitmap32 bitmap_;
    QColor color_{Qt::gray};
    QElapsedTimer sinceLastPaint_;
    QTimer repaintLater_;
};
