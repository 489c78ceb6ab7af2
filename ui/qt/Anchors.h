// Anchors as the form declares them: each control's "Anchors" property names
// the edges of the window ("akLeft,akTop,akRight,akBottom") whose distance the
// control keeps when the window is resized.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

class TAnchors {
public:
    // Takes the form's current size and its controls' geometries as designed.
    explicit TAnchors(QWidget& form);

    // Moves and sizes every anchored control for the form's current size.
    void Apply();

private:
    struct Anchored {
        QWidget* Control;
        QRect Designed;
        Qt::Edges Edges;
    };

    QWidget& form_;
    QSize designedSize_;
    std::vector<Anchored> controls_;
};
