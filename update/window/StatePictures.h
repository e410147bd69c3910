#pragma once

// The four state pictures of the update page (the image list ilStates): pending, running,
// succeeded, failed. They are painted as vector shapes, so that they stay crisp at any scale of
// the screen, and shown in 16 x 16 image controls. Running, succeeded and failed are coloured
// discs with a white mark (an arrow, a tick, a cross); pending is three grey dots without a
// disc, so that the row of a kind not yet run shows no control-like ring.

#include <QPixmap>
#include <QWidget>

class QPainter;
class QRectF;

namespace update::window {

inline constexpr int kStatePictureSize = 16;
inline constexpr int kStatePictureCount = 4;

// Paints picture `index` (0 pending, 1 running, 2 succeeded, 3 failed) into the square `area`;
// an index outside the list paints nothing.
void paintStatePicture(QPainter& painter, const QRectF& area, int index);

// The picture as a transparent pixmap of 16 x 16 device-independent pixels at the given ratio
// of device pixels.
QPixmap statePixmap(int index, qreal devicePixelRatio = 1.0);

// An image control of the update page (imgUpdateDB, imgUpdateXML, imgUpdateConf): 16 x 16,
// transparent, showing one picture of the list or none.
class StateImage : public QWidget {
    Q_OBJECT

public:
    explicit StateImage(QWidget* parent = nullptr);

    // Shows picture `index` and repaints at once; -1 shows none.
    void setPicture(int index);
    int picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int picture_ = -1;
};

} // namespace update::window
