#pragma once

// The widgets of the update page tsUpdate. The rows of the three update kinds (a picture and a
// check box each, in the group box gnUpdOptions), the state line and the buttons with the
// progress bar between them are laid out; the run log mDetails lies outside the layout, 7 pixels
// below sbDetails, and is unfolded by growing the window: the room it takes is kept free at
// the bottom of the page (setDetailsRoom), so that the rows keep their folded places.

#include "update/window/StateBinding.h"
#include "update/wizard/UpdatePage.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpacerItem;

namespace update::window {

class StateImage;

class UpdatePageView : public QWidget {
public:
    explicit UpdatePageView(QWidget* parent = nullptr);

    // Connects "Обновить" to ExecuteUpdate (run through dispatch after the ticks have been
    // copied into the page) and the check boxes to the page's ticks. sbDetails is the window's.
    void bind(wizard::UpdatePage& page, const Dispatch& dispatch);
    // Shows the page's state: the check boxes, the buttons and the toggle's position (its
    // enabled state is the host's).
    void showState(const wizard::UpdatePage& page);
    // Copies the ticks into the page.
    void collect(wizard::UpdatePage& page) const;

    QGroupBox* gnUpdOptions;
    StateImage* imgUpdateDB;
    StateImage* imgUpdateXML;
    StateImage* imgUpdateConf;
    QCheckBox* cbUpdateDB;
    QCheckBox* cbUpdateXML;
    QCheckBox* cbUpdateConf;
    QCheckBox* cbSnapshot;
    QLabel* lCurOperation;
    QLabel* lInfo;
    QProgressBar* pbCondition;
    QPushButton* bbExecute;
    QPushButton* sbDetails;
    QPlainTextEdit* mDetails;
    QPushButton* bbInstruction;
    QPushButton* bbOpenDir;

    // Places mDetails under sbDetails, as high as the window's client area allows: its top 7
    // pixels below the bottom of sbDetails, its height the client height minus its top minus
    // the top of the page minus 9 (never below 0).
    void placeDetails(int clientHeight, int pageTop);
    // The free room below the buttons, where the unfolded log lies (0 when folded).
    void setDetailsRoom(int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSpacerItem* detailsRoom_;
};

} // namespace update::window
