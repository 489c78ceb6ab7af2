/*
 * Moves and stretches a form's direct child controls when the form is resized. The constructor
 * records the form's size and each anchored control's geometry, so it must run while the form
 * still has its designed layout; Apply then works out each new geometry from that record.
 */
#include "Anchors.h"

#include <QStringList>
#include <QVariant>

namespace {

Qt::Edges ParseAnchors(const QString& text) {
    Qt::Edges edges;
    for (const QString& name : text.split(',', Qt::SkipEmptyParts)) {
        const QString anchor = name.trimmed();
        if (anchor == "akLeft") edges |= Qt::LeftEdge;
        if (anchor == "akTop") edges |= Qt::TopEdge;
        if (anchor == "akRight") edges |= Qt::RightEdge;
        if (anchor == "akBottom") edges |= Qt::BottomEdge;
    }
    return edges;
}

// One axis: anchored to both edges the control stretches, to the far edge
// only it moves, to the near edge only it stays, to neither it keeps its
// place relative to the middle.
void Follow(int& position, int& length, int growth, bool nearEdge, bool farEdge) {
    if (nearEdge && farEdge) {
        length += growth;
    } else if (farEdge) {
        position += growth;
    } else if (!nearEdge) {
        // Integer halves round towards zero: a growth of 5 moves the control by 2.
        position += growth / 2;
    }
}

}  // namespace

TAnchors::TAnchors(QWidget& form) : form_(form), designedSize_(form.size()) {
    for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant anchors = control->property("Anchors");
        // A control without the property is not recorded, so Apply leaves it alone.
        if (!anchors.isValid()) continue;
        controls_.push_back({control, control->geometry(), ParseAnchors(anchors.toString())});
    }
}

void TAnchors::Apply() {
    // Measured from the designed size, not the last one, so repeated resizes add up no rounding.
    // Designed 400 wide and now 450, growX is 50: a control anchored left and right widens by 50.
    const int growX = form_.width() - designedSize_.width();
    const int growY = form_.height() - designedSize_.height();
    for (const Anchored& anchored : controls_) {
        int x = anchored.Designed.x();
        int y = anchored.Designed.y();
        int width = anchored.Designed.width();
        int height = anchored.Designed.height();
        Follow(x, width, growX, anchored.Edges & Qt::LeftEdge, anchored.Edges & Qt::RightEdge);
        Follow(y, height, growY, anchored.Edges & Qt::TopEdge, anchored.Edges & Qt::BottomEdge);
        anchored.Control->setGeometry(x, y, width, height);
    }
}
