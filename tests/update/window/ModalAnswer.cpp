/*
 * Answers modal windows by polling: a 10 ms timer looks at the active modal widget whenever an
 * event loop is running, such as a dialog's own exec. A message box is recorded and then clicked,
 * with the next queued answer or else its default button. Any other dialog is handed to onDialog
 * on a later event. The inDialog_ and inBox_ flags keep one window from being handled twice while
 * its callback runs. waitFor spins the event loop until a condition holds or time runs out.
 */
#include "tests/update/window/ModalAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace windowtest {

// The timer has no parent and is deleted in the destructor.
ModalAnswer::ModalAnswer() : timer_(new QTimer) {
    timer_->setInterval(10);
    QObject::connect(timer_, &QTimer::timeout, [this] { look(); });
    timer_->start();
}

ModalAnswer::~ModalAnswer() {
    delete timer_;
}

void ModalAnswer::look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // onBox may process events, which fires this timer again while the same box is still open.
        // Returning here keeps the box from being recorded or clicked twice.
        if (inBox_) {
            return;
        }
        if (onBox) {
            // The callback may process events, and with them this timer.
            inBox_ = true;
            onBox(*box);
            inBox_ = false;
        }
        SeenBox seen;
        seen.caption = box->windowTitle().toStdString();
        seen.text = box->text().toStdString();
        seen.icon = box->icon();
        seen.defaultButton = box->defaultButton() != nullptr
                                 ? box->standardButton(box->defaultButton())
                                 : QMessageBox::NoButton;
        seen.owned = box->parentWidget() != nullptr;
        if (seen.owned) {
            // The box counts as centred when its centre is within 2 pixels (Manhattan length) of
            // the centre of its owner's window.
            const QPoint offset = box->frameGeometry().center() -
                                  box->parentWidget()->window()->frameGeometry().center();
            seen.centredOnOwner = offset.manhattanLength() <= 2;
        }
        // This fixed order sets the order of the recorded captions, so a Yes/No box lists Yes
        // before No.
        for (const QMessageBox::StandardButton standard :
             {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
            if (QAbstractButton* button = box->button(standard)) {
                seen.buttons.push_back(button->text().remove(QLatin1Char('&')).toStdString());
            }
        }
        boxes_.push_back(seen);
        QMessageBox::StandardButton answer = seen.defaultButton;
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        // If the queued answer is not a button of this box, the box's default button is clicked,
        // or its first button if it has no default.
        QAbstractButton* button = box->button(answer);
        if (button == nullptr) {
            button = box->defaultButton() != nullptr ? box->defaultButton()
                                                     : box->buttons().constFirst();
        }
        button->click();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && onDialog && !inDialog_) {
        // Outside this timer's slot, so that the timer still answers a box the callback opens.
        inDialog_ = true;
        // inDialog_ stays true until the callback returns, so the dialog is not handed over again
        // meanwhile. Because the dialog is the context object, the call is dropped if the dialog
        // is destroyed first.
        QTimer::singleShot(0, dialog, [this, dialog] {
            onDialog(*dialog);
            inDialog_ = false;
        });
    }
}

bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Each pass processes events for at most 20 ms and then sleeps 2 ms before checking the
        // condition again.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace windowtest
