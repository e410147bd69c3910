/*
 * Paints the four state pictures as vector shapes on a 16-unit grid scaled to any area.
 * paintStatePicture is the one drawing path: statePixmap renders through it into a transparent
 * pixmap sized for the device pixel ratio, and StateImage calls it from paintEvent with its
 * current picture.
 */
#include "update/window/StatePictures.h"

#include <QPainter>
#include <QPainterPath>

namespace update::window {

namespace {

struct Colours {
    QColor fill;
    QColor edge;
};

// Index 3 falls to the default red; paintStatePicture calls this only for indices in range.
Colours coloursOf(int index) {
    switch (index) {
    case 0:
        return {QColor(0xe8, 0xe8, 0xe8), QColor(0x80, 0x80, 0x80)};
    case 1:
        return {QColor(0x2f, 0x7d, 0xd8), QColor(0x1b, 0x4f, 0x8f)};
    case 2:
        return {QColor(0x2e, 0xa0, 0x43), QColor(0x1c, 0x66, 0x2a)};
    default:
        return {QColor(0xd6, 0x3a, 0x2f), QColor(0x8c, 0x1f, 0x18)};
    }
}

} // namespace

void paintStatePicture(QPainter& painter, const QRectF& area, int index) {
    // Any index out of range, including StateImage's -1, leaves the area blank.
    if (index < 0 || index >= kStatePictureCount) {
        return;
    }
    // save and restore leave the caller's painter state unchanged; both return paths restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Drawn on a 16 x 16 grid, scaled to the area.
    painter.translate(area.topLeft());
    // For a 32 x 32 area the scale is 2, so the 13-unit disc is drawn 26 pixels wide.
    painter.scale(area.width() / kStatePictureSize, area.height() / kStatePictureSize);

    const Colours colours = coloursOf(index);
    if (index == 0) {
        // pending: three grey dots in a row, "not yet". No ring: a ring with a dot inside, or an
        // empty one, would look like a radio button beside the check box.
        painter.setPen(QPen(colours.edge, 0.75));
        // darker(125) dims the grey fill to 80% of its brightness.
        painter.setBrush(colours.fill.darker(125));
        // Three 3.5-unit dots with 1-unit gaps span 1.75 to 14.25, which centres the row on 8, 8.
        for (const double x : {1.75, 6.25, 10.75}) {
            painter.drawEllipse(QRectF(x, 6.25, 3.5, 3.5));
        }
        painter.restore();
        return;
    }
    painter.setPen(QPen(colours.edge, 1.0));
    painter.setBrush(colours.fill);
    // A 13-unit disc centred on 8 leaves a 1.5-unit margin, so the edge pen stays inside the grid.
    painter.drawEllipse(QRectF(1.5, 1.5, 13.0, 13.0));

    QPen mark(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (index) {
    case 1: { // running: a triangle pointing ahead
        QPainterPath arrow;
        arrow.moveTo(6.0, 4.5);
        arrow.lineTo(11.5, 8.0);
        arrow.lineTo(6.0, 11.5);
        arrow.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(arrow);
        break;
    }
    case 2: // succeeded: a tick
        painter.setPen(mark);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(
            QPolygonF({QPointF(4.5, 8.5), QPointF(7.0, 11.0), QPointF(11.5, 5.5)}));
        break;
    default: // failed: a cross
        painter.setPen(mark);
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    }
    painter.restore();
}

QPixmap statePixmap(int index, qreal devicePixelRatio) {
    // The side is in device pixels; at a ratio of 1.5 it is round(24.0) = 24.
    const int side = qRound(kStatePictureSize * devicePixelRatio);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        paintStatePicture(painter, QRectF(0, 0, side, side), index);
    }
    // Painting happens in device pixels. Setting the ratio afterwards makes the pixmap report 16 x
    // 16 logical pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

StateImage::StateImage(QWidget* parent) : QWidget(parent) {
    // The fixed size keeps layouts from stretching the picture.
    setFixedSize(kStatePictureSize, kStatePictureSize);
    setAttribute(Qt::WA_TranslucentBackground);
}

void StateImage::setPicture(int index) {
    picture_ = index;
    // repaint draws synchronously, so the new picture is painted before setPicture returns.
    repaint();
}

void StateImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintStatePicture(painter, QRectF(rect()), picture_);
}

} // namespace update::window
