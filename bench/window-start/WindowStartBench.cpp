// window_start_bench [--rounds N]: the time from the start of a process to the first painted
// page of the wizard window, against a plain Qt window of the same size with one label and one
// push button, started the same way. Each round starts this program twice as a child (--child
// wizard, --child plain), taking turns in which starts first; a child reports on its standard
// output once its window has been painted for the first time and ends at once. Every round, the
// load average before and after, and the best of the rounds for both with their ratio are
// printed.

#include "update/window/PageControl.h"
#include "update/window/UpdateApplication.h"
#include "update/window/uExecute.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Reports the first paint of the watched window, after the paint has ended.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

int child(int argc, char** argv, const std::string& kind) {
    FirstPaint watcher;
    if (kind == "plain") {
        // The same size, and text drawn by a label and a push button, so that the toolkit's
        // fonts and widget style are paid here as by the wizard.
        QApplication application(argc, argv);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Тип базы данных:")));
        layout->addWidget(new QPushButton(QStringLiteral("Выбрать")));
        window.resize(592, 198);
        window.installEventFilter(&watcher);
        window.show();
        return application.exec();
    }
    update::window::UpdateApplication application(argc, argv);
    update::window::TfrmUpdate window(update::window::WindowOptions{});
    window.pcMain->installEventFilter(&watcher);
    window.show();
    return application.exec();
}

// Starts this program as a child of the kind; seconds until it reported its first paint.
double timeChild(const char* self, const char* kind) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args = {const_cast<char*>(self), const_cast<char*>("--child"),
                               const_cast<char*>(kind), nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, self, &actions, nullptr, args.data(), environ) != 0) {
        throw std::runtime_error("cannot start a child");
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buffer[64] = {};
    const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
    const auto end = Clock::now();
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got <= 0 || std::strncmp(buffer, "painted", 7) != 0) {
        throw std::runtime_error(std::string("the ") + kind + " window reported no paint");
    }
    return std::chrono::duration<double>(end - start).count();
}

std::string loadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    char text[64] = {};
    if (file != nullptr) {
        if (std::fgets(text, sizeof text, file) == nullptr) {
            text[0] = '\0';
        }
        std::fclose(file);
    }
    std::string load(text);
    while (!load.empty() && load.back() == '\n') {
        load.pop_back();
    }
    return load;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        return child(argc, argv, argv[2]);
    }
    int rounds = 5;
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) {
        rounds = std::max(1, std::atoi(argv[2]));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: window_start_bench [--rounds N]\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    try {
        std::printf("platform %s, %d rounds; load average before: %s\n",
                    std::getenv("QT_QPA_PLATFORM") != nullptr ? std::getenv("QT_QPA_PLATFORM")
                                                              : "default",
                    rounds, loadAverage().c_str());
        double plain = 1e9;
        double wizard = 1e9;
        for (int round = 1; round <= rounds; ++round) {
            double plainNow = 0;
            double wizardNow = 0;
            if (round % 2 == 1) {
                plainNow = timeChild(argv[0], "plain");
                wizardNow = timeChild(argv[0], "wizard");
            } else {
                wizardNow = timeChild(argv[0], "wizard");
                plainNow = timeChild(argv[0], "plain");
            }
            std::printf("round %d (%s first): plain window %.1f ms, wizard %.1f ms, ratio %.2f\n",
                        round, round % 2 == 1 ? "plain" : "wizard", plainNow * 1000,
                        wizardNow * 1000, wizardNow / plainNow);
            plain = std::min(plain, plainNow);
            wizard = std::min(wizard, wizardNow);
        }
        std::printf("load average after: %s\n", loadAverage().c_str());
        std::printf("best, plain window (a label, a button): %7.1f ms\n", plain * 1000);
        std::printf("best, wizard window, first page:        %7.1f ms (target 50)\n",
                    wizard * 1000);
        std::printf("ratio of the best:                      %7.2f (target 1.5)\n", wizard / plain);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window_start_bench: %s\n", error.what());
        return 1;
    }
}
