/*
 * Records a form's designed size and the geometry of its anchored direct children once, then works
 * out each child's place from that record and the form's growth on every Apply.
 */
#include "Anchors.h"

#include <QVariant>

#include "AnchorRule.h"

namespace {

Qt::Edges ParseEdges(const QString& text) {
    const TAnchorEdges anchors = ParseAnchors(text.toStdString());
    Qt::Edges edges;
    if (anchors.Left) edges |= Qt::LeftEdge;
    if (anchors.Top) edges |= Qt::TopEdge;
    if (anchors.Right) edges |= Qt::RightEdge;
    if (anchors.Bottom) edges |= Qt::BottomEdge;
    return edges;
}

}  // namespace

TAnchors::TAnchors(QWidget& form) : form_(form), designedSize_(form.size()) {
    // The children must exist by now: one added later is not recorded, so Apply leaves it alone.
    for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant anchors = control->property("Anchors");
        if (!anchors.isValid()) continue;
        controls_.push_back({control, control->geometry(), ParseEdges(anchors.toString())});
    }
}

void TAnchors::Apply() {
    // Negative when the form is smaller than designed: 400 designed and 350 now give -50.
    const int growX = form_.width() - designedSize_.width();
    const int growY = form_.height() - designedSize_.height();
    for (const Anchored& anchored : controls_) {
        // Starts from the designed geometry, not the current one, so that growth does not add up
        // over repeated resizes.
        int x = anchored.Designed.x();
        int y = anchored.Designed.y();
        int width = anchored.Designed.width();
        int height = anchored.Designed.height();
        FollowAnchors(x, width, growX, anchored.Edges & Qt::LeftEdge, anchored.Edges & Qt::RightEdge);
        FollowAnchors(y, height, growY, anchored.Edges & Qt::TopEdge, anchored.Edges & Qt::BottomEdge);
        anchored.Control->setGeometry(x, y, width, height);
    }
}
