#include "tests/support/FirebirdServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The system's Firebird root, whose programs and plugins the server's root links to.
constexpr const char* kSystemRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
constexpr const char* kServerProgram = "/usr/sbin/firebird";
constexpr auto kStartLimit = 60s;

// A port of the loopback address that is free now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string reason = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("no free port on 127.0.0.1: " + reason);
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// The inode of the socket listening on port of 127.0.0.1 (from /proc/net/tcp), or the empty
// text when nothing listens there.
std::string listeningSocket(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        if (local == wanted && state == "0A") {
            return inode;
        }
    }
    return {};
}

// Whether process pid holds the socket of that inode.
bool holdsSocket(pid_t pid, const std::string& inode) {
    std::error_code ec;
    const std::string wanted = "socket:[" + inode + "]";
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        if (fs::read_symlink(entry.path(), ec).string() == wanted) {
            return true;
        }
    }
    return false;
}

// This process's environment with the Firebird variables of the server's root.
std::vector<std::string> serverEnvironment(const std::string& root) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string item = *entry;
        const std::string name = item.substr(0, item.find('='));
        if (name != "FIREBIRD" && name != "FIREBIRD_LOCK" && name != "FIREBIRD_TMP" &&
            name != "ISC_USER" && name != "ISC_PASSWORD") {
            result.push_back(item);
        }
    }
    result.push_back("FIREBIRD=" + root);
    result.push_back("FIREBIRD_LOCK=" + root + "/lock");
    result.push_back("FIREBIRD_TMP=" + root + "/tmp");
    return result;
}

// Starts program with the server root's environment, its output going to the file output.
// The child gets SIGKILL when the thread that started it ends, so that no server outlives a
// test program that crashed.
pid_t spawn(const std::string& root, const std::vector<std::string>& arguments,
            const std::string& output) {
    std::vector<std::string> environment = serverEnvironment(root);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& item : environment) {
        envp.push_back(item.data());
    }
    envp.push_back(nullptr);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0) {
        throw std::runtime_error("cannot open " + output);
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::setpgid(0, 0);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(in);
    if (pid < 0) {
        throw std::runtime_error(std::string("cannot start ") + arguments[0] + ": " +
                                 std::strerror(errno));
    }
    return pid;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits up to limit for pid to end; true (and reaped) when it has.
bool reapWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t rc = ::waitpid(pid, &status, WNOHANG);
        if (rc == pid || (rc < 0 && errno == ECHILD)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
}

std::string chosenPassword() {
    std::random_device random;
    char text[16];
    std::snprintf(text, sizeof text, "Srv%08x", static_cast<unsigned>(random()));
    return text;
}

} // namespace

FirebirdServer::FirebirdServer() : root_((dir_ / "root").string()), password_(chosenPassword()) {
    prepareRoot();
    // Another program may take the free port before the server binds it: a few tries.
    for (int attempt = 1;; ++attempt) {
        port_ = freePort();
        try {
            start();
            return;
        } catch (const std::runtime_error&) {
            if (attempt == 3) {
                throw;
            }
        }
    }
}

FirebirdServer::~FirebirdServer() {
    stop();
}

FirebirdServer& FirebirdServer::shared() {
    static FirebirdServer server;
    ::setenv("UPDATE_FIREBIRD_PORT", std::to_string(server.port()).c_str(), 1);
    return server;
}

std::string FirebirdServer::server() const {
    return "127.0.0.1/" + std::to_string(port_);
}

std::string FirebirdServer::location(const std::string& path) const {
    return server() + ":" + path;
}

std::string FirebirdServer::connectionString(const std::string& path) const {
    return "Provider=LCPI.IBProvider.2;Location=" + location(path) +
           ";User Id=SYSDBA;Password=" + password_;
}

std::string FirebirdServer::dataFolder() const {
    return (dir_ / "data").string();
}

std::string FirebirdServer::clientRoot() const {
    return (dir_ / "client").string();
}

void FirebirdServer::prepareRoot() {
    fs::create_directories(root_ + "/intl");
    fs::create_directories(root_ + "/lock");
    fs::create_directories(root_ + "/tmp");
    fs::create_directories(dataFolder());
    const std::string system = kSystemRoot;
    fs::create_directories(clientRoot());
    for (const char* name : {"firebird.msg", "lib", "plugins", "plugins.conf", "UDF"}) {
        fs::create_symlink(system + "/" + name, root_ + "/" + name);
        fs::create_symlink(system + "/" + name, clientRoot() + "/" + name);
    }
    // The engine loads the character sets (WIN1251 among them) only from real files of its root:
    // through a link the server answers "CHARACTER SET WIN1251 is not defined", and the embedded
    // engine of a client program (gbak restoring a backup into a local file) "CHARACTER SET
    // WIN1251 is not installed".
    for (const std::string& root : {root_, clientRoot()}) {
        fs::create_directories(root + "/intl");
        fs::copy_file(fs::canonical(system + "/intl/fbintl.conf"), root + "/intl/fbintl.conf");
        fs::copy_file(system + "/intl/libfbintl.so", root + "/intl/libfbintl.so");
    }
    writeFile(root_ + "/databases.conf", "security.db = " + root_ + "/security3.fdb\n");
    // The security database is made by the embedded engine of isql-fb on this root, whose
    // firebird.conf names it as its own security database.
    writeFile(root_ + "/firebird.conf", "SecurityDatabase = " + root_ + "/security3.fdb\n");
    writeFile(root_ + "/security.sql", "create database '" + root_ +
                                           "/security3.fdb' user SYSDBA;\n"
                                           "create user SYSDBA password '" +
                                           password_ + "';\ncommit;\n");
    const std::string output = root_ + "/isql.out";
    const pid_t isql =
        spawn(root_, {"/usr/bin/isql-fb", "-q", "-b", "-i", root_ + "/security.sql"}, output);
    int status = 0;
    ::waitpid(isql, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("cannot make the test server's security database: " +
                                 fileText(output));
    }
}

void FirebirdServer::start() {
    writeFile(root_ + "/firebird.conf", "# A Firebird server of the tests, on 127.0.0.1 only.\n"
                                        "ServerMode = Super\n"
                                        "RemoteServicePort = " +
                                            std::to_string(port_) +
                                            "\nRemoteBindAddress = 127.0.0.1\n"
                                            "SecurityDatabase = " +
                                            root_ + "/security3.fdb\n");
    writeFile(clientRoot() + "/firebird.conf",
              "# The client's settings of a site whose server listens on this port.\n"
              "RemoteServicePort = " +
                  std::to_string(port_) + "\n");
    pid_ = spawn(root_, {kServerProgram}, root_ + "/server.out");
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    for (;;) {
        if (reapWithin(pid_, 0ms)) {
            pid_ = -1;
            throw std::runtime_error("the test's Firebird server ended at its start: " +
                                     fileText(root_ + "/server.out") +
                                     fileText(root_ + "/firebird.log"));
        }
        if (const std::string inode = listeningSocket(port_);
            !inode.empty() && holdsSocket(pid_, inode)) {
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            stop();
            throw std::runtime_error("the test's Firebird server does not listen on port " +
                                     std::to_string(port_));
        }
        std::this_thread::sleep_for(20ms);
    }
}

void FirebirdServer::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!reapWithin(pid_, 20s)) {
        ::kill(pid_, SIGKILL);
        reapWithin(pid_, 20s);
    }
    pid_ = -1;
}

void FirebirdServer::kill() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    reapWithin(pid_, 20s);
    pid_ = -1;
}

void FirebirdServer::restart() {
    if (pid_ <= 0) {
        start();
    }
}

void FirebirdServer::addAlias(const std::string& name, const std::string& path) {
    const std::string file = root_ + "/databases.conf";
    struct stat before {};
    ::stat(file.c_str(), &before);
    {
        std::ofstream out(file, std::ios::app);
        out << name << " = " << path << '\n';
    }
    // The server reads the file again when its time of change differs from the one it read, in
    // whole seconds: a change within the same second would go unseen. The new time is two
    // seconds past the old one, whenever the change comes.
    const timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 2, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

} // namespace testsupport
