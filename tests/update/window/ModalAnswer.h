#pragma once

// Answers the modal dialogs of the window under test: message boxes are recorded (caption,
// icon, text, default button) and answered with the button the test chose; other dialogs are
// handed to a callback of the test.

#include <QMessageBox>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QDialog;
class QTimer;

namespace windowtest {

struct SeenBox {
    std::string caption;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool owned = false; // the box has a parent window
    // The box's centre lies on its owner's centre (within rounding).
    bool centredOnOwner = false;
    // The captions of its buttons, Yes before No, without their shortcut marks.
    std::vector<std::string> buttons;
};

class ModalAnswer {
public:
    ModalAnswer();
    ~ModalAnswer();
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // The answers to the next message boxes, in order; when none is left a box is answered
    // with its default button.
    void answer(QMessageBox::StandardButton button) { answers_.push_back(button); }
    // Called with every other modal dialog that opens; it must close it.
    std::function<void(QDialog&)> onDialog;
    // Called with each message box before it is answered (it must leave the box open).
    std::function<void(QMessageBox&)> onBox;

    const std::vector<SeenBox>& boxes() const { return boxes_; }

private:
    void look();

    QTimer* timer_;
    std::deque<QMessageBox::StandardButton> answers_;
    std::vector<SeenBox> boxes_;
    bool inDialog_ = false;
    bool inBox_ = false;
};

// Processes events until the condition holds or the time is up; whether it holds.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000);

} // namespace windowtest
