/*
 * Builds the widgets of the update page. The picture and check box of each kind go in a grid
 * inside gnUpdOptions, with the state line and the button row below it, and a fixed spacer at the
 * bottom. mDetails is a child of the page but sits outside every layout: placeDetails() sets its
 * rectangle, and resizeEvent() only keeps its width. bind() wires the controls to a
 * wizard::UpdatePage, which is captured by reference and must outlive the view. showState() copies
 * the page's state onto the widgets, and collect() copies the ticks back.
 */
#include "update/window/UpdatePageView.h"

#include "update/window/StatePictures.h"
#include "update/window/Widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

namespace update::window {

namespace {

// Both gaps are in page pixels and are used only by placeDetails().
constexpr int kDetailsGap = 7;    // between sbDetails and mDetails
constexpr int kDetailsBottom = 9; // below mDetails

// The page's layout, in pixels at 96 dots per inch: tight enough that four rows of kinds, the
// state line and the buttons fit the window's 198 pixels of client area.
constexpr int kPageMargin = 4;
constexpr int kPageSpacing = 4;
constexpr int kRowsMarginX = 8;
constexpr int kRowsMarginY = 3;
constexpr int kRowSpacing = 1;
constexpr int kPictureGap = 6;

} // namespace

UpdatePageView::UpdatePageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsUpdate"));
    gnUpdOptions = named(new QGroupBox(this), "gnUpdOptions");
    imgUpdateDB = named(new StateImage(gnUpdOptions), "imgUpdateDB");
    imgUpdateXML = named(new StateImage(gnUpdOptions), "imgUpdateXML");
    imgUpdateConf = named(new StateImage(gnUpdOptions), "imgUpdateConf");
    cbUpdateDB =
        named(new QCheckBox(QStringLiteral("Обновление базы данных"), gnUpdOptions), "cbUpdateDB");
    cbUpdateXML = named(new QCheckBox(QStringLiteral("Перенос групп справочников"), gnUpdOptions),
                        "cbUpdateXML");
    cbUpdateConf = named(new QCheckBox(QStringLiteral("Обновление настроек ПЛЕКСАР"), gnUpdOptions),
                         "cbUpdateConf");
    cbSnapshot = named(new QCheckBox(QString::fromUtf8(wizard::kSnapshotCaption), gnUpdOptions),
                       "cbSnapshot");
    // The snapshot is ticked from the start; showState() then shows whatever the page holds.
    cbSnapshot->setChecked(true);
    lCurOperation = named(new QLabel(QStringLiteral("Состояние:"), this), "lCurOperation");
    lInfo = named(new QLabel(this), "lInfo");
    // Plain text, so a caption holding "<" is shown as written rather than read as markup.
    lInfo->setTextFormat(Qt::PlainText);
    pbCondition = named(new QProgressBar(this), "pbCondition");
    // The host may later change the range through setBarMinimum and setBarMaximum.
    pbCondition->setRange(0, 100);
    pbCondition->setValue(0);
    pbCondition->setTextVisible(false);
    bbExecute = named(new QPushButton(QStringLiteral("Обновить"), this), "bbExecute");
    sbDetails = named(new QPushButton(QStringLiteral("Детали  >>"), this), "sbDetails");
    sbDetails->setCheckable(true);
    // Stays disabled until the host's setDetailsEnabled(true).
    sbDetails->setEnabled(false);
    bbInstruction = named(new QPushButton(QStringLiteral("Инструкция"), this), "bbInstruction");
    bbInstruction->setDefault(true);
    // Hidden until showState() shows it from the page's state; the same holds for bbOpenDir.
    bbInstruction->setVisible(false);
    bbOpenDir = named(new QPushButton(QStringLiteral("Проводник"), this), "bbOpenDir");
    bbOpenDir->setVisible(false);
    mDetails = named(new QPlainTextEdit(this), "mDetails");
    mDetails->setReadOnly(true);
    mDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    mDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Outside the layout, it keeps this empty rectangle until placeDetails() gives it room.
    mDetails->setGeometry(0, 0, 0, 0); // height 0 until unfolded

    // The rows of the kinds: picture and check box, each row as high as its check box needs;
    // below them the row of the snapshot, whose box lines up with theirs.
    auto* rows = new QGridLayout(gnUpdOptions);
    rows->setContentsMargins(kRowsMarginX, kRowsMarginY, kRowsMarginX, kRowsMarginY);
    rows->setVerticalSpacing(kRowSpacing);
    rows->setHorizontalSpacing(kPictureGap);
    // The three kinds take rows 0 to 2, with the picture in column 0 and the box in column 1.
    int row = 0;
    for (auto [image, box] :
         {std::pair{imgUpdateDB, cbUpdateDB}, std::pair{imgUpdateXML, cbUpdateXML},
          std::pair{imgUpdateConf, cbUpdateConf}}) {
        rows->addWidget(image, row, 0, Qt::AlignVCenter);
        rows->addWidget(box, row, 1);
        ++row;
    }
    // The snapshot box goes in row 3, column 1, with no picture, so it lines up with the boxes
    // above; row is then 4.
    rows->addWidget(cbSnapshot, row++, 1);
    rows->setColumnStretch(1, 1);
    // The empty row 4 takes all spare height, keeping rows 0 to 3 packed at the top.
    rows->setRowStretch(row, 1); // the rows stay together at the top of the box

    auto* state = new QHBoxLayout;
    state->addWidget(lCurOperation);
    state->addWidget(lInfo, 1);

    // The buttons and, between them, the progress of the current kind.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sbDetails);
    buttons->addWidget(pbCondition, 1);
    buttons->addWidget(bbInstruction);
    buttons->addWidget(bbOpenDir);
    buttons->addWidget(bbExecute);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    layout->setSpacing(kPageSpacing);
    layout->addWidget(gnUpdOptions, 1);
    layout->addLayout(state);
    layout->addLayout(buttons);
    // Its height starts at 0 and is fixed. setDetailsRoom() grows it, so the extra window height
    // lands below the buttons instead of stretching gnUpdOptions.
    detailsRoom_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addSpacerItem(detailsRoom_);

    // The pictures and labels take no focus, so the chain runs only through the check boxes and
    // the buttons.
    setTabOrder(cbUpdateDB, cbUpdateXML);
    setTabOrder(cbUpdateXML, cbUpdateConf);
    setTabOrder(cbUpdateConf, cbSnapshot);
    setTabOrder(cbSnapshot, bbExecute);
    setTabOrder(bbExecute, sbDetails);
    setTabOrder(sbDetails, mDetails);
}

void UpdatePageView::bind(wizard::UpdatePage& page, const Dispatch& dispatch) {
    for (QCheckBox* box : {cbUpdateDB, cbUpdateXML, cbUpdateConf, cbSnapshot}) {
        // clicked fires only on user action and not on setChecked, so showState() writing ticks
        // never loops back into collect().
        connect(box, &QCheckBox::clicked, this, [this, &page] { collect(page); });
    }
    // dispatch is copied into the lambda, while page is captured by reference.
    connect(bbExecute, &QPushButton::clicked, this, [this, &page, dispatch] {
        dispatch([this, &page] {
            // The ticks are copied before ExecuteUpdate so the run sees what the user last set.
            collect(page);
            page.ExecuteUpdate();
        });
    });
}

void UpdatePageView::showState(const wizard::UpdatePage& page) {
    showCheck(cbUpdateDB, page.cbUpdateDB);
    showCheck(cbUpdateXML, page.cbUpdateXML);
    showCheck(cbUpdateConf, page.cbUpdateConf);
    showCheck(cbSnapshot, page.cbSnapshot);
    showControl(bbExecute, page.bbExecute);
    showControl(bbInstruction, page.bbInstruction);
    showControl(bbOpenDir, page.bbOpenDir);
    // While the model's position is written, listeners of sbDetails get no toggled signal.
    const QSignalBlocker blocker(sbDetails);
    sbDetails->setChecked(page.sbDetailsDown);
}

void UpdatePageView::collect(wizard::UpdatePage& page) const {
    collectCheck(cbUpdateDB, page.cbUpdateDB);
    collectCheck(cbUpdateXML, page.cbUpdateXML);
    collectCheck(cbUpdateConf, page.cbUpdateConf);
    collectCheck(cbSnapshot, page.cbSnapshot);
}

void UpdatePageView::setDetailsRoom(int height) {
    // A negative height is clamped to 0; invalidate() makes the next layout pass take the new
    // size.
    detailsRoom_->changeSize(0, std::max(0, height), QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout()->invalidate();
}

void UpdatePageView::placeDetails(int clientHeight, int pageTop) {
    // bottom() is top + height - 1, hence the + 1. Example: sbDetails at y 150 with height 23
    // gives bottom 172, so top is 173 + 7 = 180.
    const int top = sbDetails->geometry().bottom() + 1 + kDetailsGap;
    // clientHeight is in window coordinates while top is in page coordinates, so pageTop is
    // subtracted as well. Example: 400 - 180 - 30 - 9 = 181.
    const int height = std::max(0, clientHeight - top - pageTop - kDetailsBottom);
    const QRect frame = sbDetails->geometry();
    const int left = frame.left();
    // The log keeps the same margin on both sides. Example: page width 500 and left 8 give width
    // 484.
    const int width = std::max(0, this->width() - 2 * left);
    mDetails->setGeometry(left, top, width, height);
}

void UpdatePageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keep the log as wide as the page; its height is set when the log is unfolded.
    QRect frame = mDetails->geometry();
    // Only the width follows the page; the height and position set by placeDetails() stay.
    frame.setWidth(std::max(0, width() - 2 * sbDetails->geometry().left()));
    mDetails->setGeometry(frame);
}

} // namespace update::window
