// The update page at the window's normal size, at the scale of the screen this process runs on:
// the suite runs once as it is and once more with QT_SCALE_FACTOR=2 (CMakeLists.txt). A row
// lower than its check box needs cuts the box to two bars and clips the lower parts of the
// letters.

#include "tests/support/TempDir.h"
#include "update/run/Host.h"
#include "update/window/StatePictures.h"
#include "update/window/UpdatePageView.h"
#include "update/window/Widgets.h"
#include "update/window/WindowHost.h"
#include "update/window/uExecute.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace update::window {
namespace {

class UpdatePageGeometry : public ::testing::Test {
protected:
    UpdatePageGeometry() {
        window.host().setPageTabVisible(run::WizardPage::Update, true);
        window.host().setActivePage(run::WizardPage::Update);
        window.show();
        QApplication::processEvents();
    }

    int scaled(int pixels) const {
        return static_cast<int>(std::lround(pixels * screenScale(&window)));
    }

    UpdatePageView* page() const { return window.tsUpdate; }

    // What is cut on the page: every row of kinds (picture and check box) is as high as its
    // check box asks, lies inside the group box and below the row before it; the state line,
    // the progress bar and the buttons are as high as they ask and inside the page.
    static std::vector<std::string> cutParts(const UpdatePageView* page) {
        std::vector<std::string> cut;
        const QRect inner = page->gnUpdOptions->contentsRect();
        int rowTop = inner.top();
        for (QCheckBox* box : page->gnUpdOptions->findChildren<QCheckBox*>()) {
            const std::string name = box->text().toStdString();
            if (box->height() < box->sizeHint().height()) {
                cut.push_back(name + ": " + std::to_string(box->height()) + " of " +
                              std::to_string(box->sizeHint().height()) + " pixels");
            }
            if (!inner.contains(box->geometry()) || box->y() < rowTop) {
                cut.push_back(name + ": outside the box or over the row above");
            }
            rowTop = box->geometry().bottom() + 1;
        }
        for (StateImage* image : page->gnUpdOptions->findChildren<StateImage*>()) {
            if (!inner.contains(image->geometry())) {
                cut.push_back(image->objectName().toStdString() + ": outside the box");
            }
        }
        const QWidget* laidOut[] = {page->gnUpdOptions, page->lCurOperation, page->lInfo,
                                    page->pbCondition,  page->sbDetails,     page->bbExecute};
        for (const QWidget* widget : laidOut) {
            const std::string name = widget->objectName().toStdString();
            if (widget->height() < widget->minimumSizeHint().height()) {
                cut.push_back(name + ": lower than it needs");
            }
            const QRect frame(widget->mapTo(page, QPoint(0, 0)), widget->size());
            if (!page->rect().contains(frame)) {
                cut.push_back(name + ": outside the page");
            }
        }
        if (page->lCurOperation->height() < page->lCurOperation->sizeHint().height()) {
            cut.push_back("lCurOperation: its caption is clipped");
        }
        return cut;
    }

    testsupport::TempDir registryDir;
    testsupport::ScopedEnv registryEnv{"UPDATE_REGISTRY_DIR", registryDir.str()};
    TfrmUpdate window{WindowOptions{}};
};

TEST_F(UpdatePageGeometry, TheScaleOfThisRun) {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    const double expected = factor != nullptr ? std::atof(factor) : 1.0;
    EXPECT_EQ(window.devicePixelRatio(), expected);
    // The pictures are drawn for the screen's pixels, not enlarged.
    EXPECT_EQ(page()->imgUpdateDB->grab().devicePixelRatio(), expected);
}

TEST_F(UpdatePageGeometry, RowsWholeAtTheNormalSize) {
    EXPECT_EQ(window.size(), QSize(scaled(592), scaled(198)));
    EXPECT_EQ(cutParts(page()), std::vector<std::string>());
}

// The fourth row, the snapshot's check box, fits the window's normal size with the three kinds,
// every row whole, its box in the column of the kinds' boxes and ticked until a plan says
// otherwise.
TEST_F(UpdatePageGeometry, TheSnapshotsRowIsTheFourth) {
    const QList<QCheckBox*> boxes = page()->gnUpdOptions->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 4);
    QCheckBox* snapshot = page()->cbSnapshot;
    EXPECT_EQ(snapshot->text(), QStringLiteral("Сохранить копию базы данных перед обновлением"));
    EXPECT_TRUE(snapshot->isChecked());
    EXPECT_EQ(snapshot->x(), page()->cbUpdateConf->x());
    EXPECT_GT(snapshot->y(), page()->cbUpdateConf->geometry().bottom());
    EXPECT_EQ(window.size(), QSize(scaled(592), scaled(198)));
    EXPECT_EQ(cutParts(page()), std::vector<std::string>());
}

// At a larger font than the design's the window is made larger instead of cutting the rows.
TEST_F(UpdatePageGeometry, ALargerFontGrowsTheWindow) {
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 1.5);
    QApplication::setFont(large);
    TfrmUpdate larger{WindowOptions{}};
    QApplication::setFont(normal);
    larger.host().setPageTabVisible(run::WizardPage::Update, true);
    larger.host().setActivePage(run::WizardPage::Update);
    larger.show();
    QApplication::processEvents();
    EXPECT_GT(larger.height(), scaled(198));
    EXPECT_EQ(cutParts(larger.tsUpdate), std::vector<std::string>());
}

} // namespace
} // namespace update::window
