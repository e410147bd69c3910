#pragma once

// The page control pcMain of the main window: its pages stacked, and above them a row of flat
// buttons, one per page, that the wizard shows and hides (a page whose button is visible can be
// revisited by it at any time).

#include <QWidget>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QStackedWidget;
class QToolButton;

namespace update::window {

class PageControl : public QWidget {
    Q_OBJECT

public:
    explicit PageControl(QWidget* parent = nullptr);

    // Adds a page and its tab button with the caption; returns the page's index.
    int addPage(QWidget* page, const QString& caption);

    int count() const { return static_cast<int>(pages_.size()); }
    QWidget* page(int index) const;
    QToolButton* tabButton(int index) const;

    // The active page. Making a page active does not ask whether its tab is visible.
    int activePageIndex() const;
    void setActivePageIndex(int index);

    void setTabVisible(int index, bool visible);
    bool isTabVisible(int index) const;
    // A disabled page takes no input; its tab button is disabled with it.
    void setPageEnabled(int index, bool enabled);
    bool isPageEnabled(int index) const;

signals:
    // The active page changed, by a tab button or by setActivePageIndex.
    void activePageChanged(int index);

private:
    QHBoxLayout* tabs_;
    QStackedWidget* stack_;
    QButtonGroup* group_;
    std::vector<QWidget*> pages_;
    std::vector<QToolButton*> buttons_;
};

} // namespace update::window
