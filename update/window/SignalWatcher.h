#pragma once

// SIGINT and SIGTERM as events of the window's loop: the signal handler only writes the
// signal's number to a pipe, and the watcher reports it when the loop (or a run processing
// pending messages) reads it.

#include <QObject>

class QSocketNotifier;

namespace update::window {

class SignalWatcher : public QObject {
    Q_OBJECT

public:
    // Installs the handlers of SIGINT and SIGTERM; the destructor puts the previous ones back.
    // One watcher at a time. Throws std::runtime_error when the pipe cannot be made.
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void signalled(int number);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace update::window
