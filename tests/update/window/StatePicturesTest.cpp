#include "update/window/StatePictures.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <utility>

namespace update::window {
namespace {

// The colour of a picture at a logical point.
QColor colourAt(const QPixmap& pixmap, double x, double y) {
    const QImage image = pixmap.toImage();
    const qreal ratio = pixmap.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
}

TEST(StatePictures, FourDistinctPicturesAtEveryScale) {
    for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        QColor fills[kStatePictureCount];
        for (int index = 0; index < kStatePictureCount; ++index) {
            const QPixmap pixmap = statePixmap(index, ratio);
            EXPECT_EQ(pixmap.width(), qRound(16 * ratio)) << ratio;
            EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16)) << ratio;
            // Inside the disc, above every mark; pending: its middle dot.
            fills[index] = index == 0 ? colourAt(pixmap, 8, 8) : colourAt(pixmap, 8, 3);
            EXPECT_EQ(fills[index].alpha(), 255) << index << " at " << ratio;
            // The corners stay transparent.
            EXPECT_EQ(pixmap.toImage().pixelColor(0, 0).alpha(), 0) << index << " at " << ratio;
        }
        // Pending grey, running blue, succeeded green, failed red.
        EXPECT_EQ(fills[0].red(), fills[0].blue()) << ratio;
        EXPECT_GT(fills[1].blue(), fills[1].red()) << ratio;
        EXPECT_GT(fills[2].green(), fills[2].red()) << ratio;
        EXPECT_GT(fills[3].red(), fills[3].green()) << ratio;
    }
}

// Beside a check box, a ring (with a dot in it or not) reads as a radio button: pending draws
// nothing above and below its dots, where the other pictures have their disc.
TEST(StatePictures, PendingIsNoRingThatLooksLikeAControl) {
    const QPixmap pending = statePixmap(0, 2.0);
    for (const auto& [x, y] : {std::pair{8.0, 2.0}, {8.0, 13.5}, {3.5, 4.0}, {12.5, 12.0}}) {
        EXPECT_EQ(colourAt(pending, x, y).alpha(), 0) << x << ", " << y;
        EXPECT_EQ(colourAt(statePixmap(1, 2.0), x, y).alpha(), 255) << x << ", " << y;
    }
}

TEST(StatePictures, SharpAtDoubleScaleNotAnEnlargedSmallPicture) {
    // A picture painted for two device pixels per point holds detail that an enlarged 16 x 16
    // picture cannot: its pixel pairs differ somewhere.
    const QImage large = statePixmap(3, 2.0).toImage();
    bool pairsDiffer = false;
    for (int y = 0; y < large.height() && !pairsDiffer; y += 2) {
        for (int x = 0; x < large.width(); x += 2) {
            if (large.pixel(x, y) != large.pixel(x + 1, y)) {
                pairsDiffer = true;
                break;
            }
        }
    }
    EXPECT_TRUE(pairsDiffer);
}

TEST(StatePictures, AnIndexOutsideTheListPaintsNothing) {
    for (const int index : {-1, 4}) {
        const QImage image = statePixmap(index).toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << index;
            }
        }
    }
}

TEST(StatePictures, ImageControlShowsItsPicture) {
    StateImage image;
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.picture(), -1);
    image.setPicture(2);
    EXPECT_EQ(image.picture(), 2);
    const QImage shown = image.grab().toImage();
    EXPECT_EQ(shown.pixelColor(8, 3), statePixmap(2).toImage().pixelColor(8, 3));
}

} // namespace
} // namespace update::window
