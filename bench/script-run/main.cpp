// Runs a generated script file of 5,000 statements (inserts and a few DDL statements) on an
// embedded Firebird database with update-db, and the same statements with isql-fb, committing
// after each, on a second database. Prints, per round and for the best round, the wall-clock and
// processor times of both and their ratios.
//   bench-script-run [--rounds R] [--server] [--no-snapshot] [WORK_FOLDER]
// Default: 3 rounds in a folder in /tmp, removed afterwards; the databases lie in the work
// folder (a folder in /dev/shm takes the disk out of the figures). update-db's run is whole: its
// lock, the snapshot of the database (in the work folder's state/snapshots/) and the update,
// which the snapshot lets run without forced writes; --no-snapshot runs it without one (forced
// writes on, every statement waiting for the disk). With --server both programs
// reach their databases through one private Firebird server started for the benchmark (as the
// tests start theirs), and the server's own processor time in each program's run is printed
// beside the program's.

#include "bench/common/BenchSupport.h"
#include "tests/support/FirebirdServer.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

constexpr int kStatements = 5000;

std::vector<std::string> statements() {
    std::vector<std::string> list = {
        "CREATE TABLE BENCH_ITEM (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(30), "
        "NAME VARCHAR(200), PRICE NUMERIC(15,2))",
        "CREATE INDEX IX_BENCH_ITEM_CODE ON BENCH_ITEM (CODE)",
        "CREATE GENERATOR GEN_BENCH_ITEM",
        "CREATE TABLE BENCH_NOTE (ID INTEGER NOT NULL, TEXT_VALUE VARCHAR(100))",
    };
    int id = 1;
    while (static_cast<int>(list.size()) < kStatements - 2) {
        std::ostringstream s;
        s << "INSERT INTO BENCH_ITEM (ID, CODE, NAME, PRICE) VALUES (" << id << ", 'C-" << id
          << "', 'Позиция каталога номер " << id << "', " << id % 1000 << ".50)";
        list.push_back(s.str());
        ++id;
        if (id % 1000 == 0) {
            list.push_back("ALTER TABLE BENCH_NOTE ADD F" + std::to_string(id) + " INTEGER");
        }
    }
    list.push_back("UPDATE BENCH_ITEM SET PRICE = PRICE + 1 WHERE ID < 100");
    list.push_back("DELETE FROM BENCH_ITEM WHERE ID > 4900");
    return list;
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The processor time a process has used so far (user and system), from /proc; 0 for none.
double processSeconds(pid_t pid) {
    if (pid <= 0) {
        return 0.0;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command name in parentheses: utime and stime are the 12th and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    int rounds = 3;
    bool onServer = false;
    bool snapshot = true;
    fs::path work;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--server") == 0) {
            onServer = true;
        } else if (std::strcmp(argv[i], "--no-snapshot") == 0) {
            snapshot = false;
        } else {
            work = argv[i];
        }
    }
    const bool own = work.empty();
    if (own) {
        work = fs::temp_directory_path() / ("bench-script-run-" + std::to_string(getpid()));
    }
    try {
        fs::create_directories(work);
        const auto list = statements();

        std::string script = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCRIPTS>\n<G>\n";
        std::string isql = "SET AUTODDL ON;\n";
        for (const auto& s : list) {
            script += "<E STOP_ON_EXCEPTION=\"1\" LOG_ERROR=\"1\">" + xmlEscaped(s) + "</E>\n";
            isql += s + ";\nCOMMIT;\n";
        }
        script += "</G>\n</SCRIPTS>\n";
        bench::writePackage(work / "package", script);
        bench::writeText(work / "statements.sql", isql);
        std::unique_ptr<testsupport::FirebirdServer> server;
        if (onServer) {
            server = std::make_unique<testsupport::FirebirdServer>();
            std::cout << "through a private Firebird server on " << server->server() << "\n";
        }
        const std::string password = server ? server->password() : "masterkey";
        const auto locationOf = [&](const std::string& path) {
            return server ? server->location(path) : path;
        };
        const auto serverSeconds = [&] { return server ? processSeconds(server->pid()) : 0.0; };
        setenv("UPDATE_DB_PASSWORD", password.c_str(), 1);
        setenv("UPDATE_REGISTRY_DIR", (work / "registry").c_str(), 1);
        setenv("UPDATE_STATE_DIR", (work / "state").c_str(), 1);

        std::cout << "statements: " << list.size() << ", " << rounds << " rounds, update-db "
                  << (snapshot ? "with its snapshot" : "--no-snapshot") << "\n";
        std::vector<bench::Timed> updates;
        std::vector<bench::Timed> isqls;
        bool failed = false;
        // The databases of all rounds are made first: the embedded engine of this process,
        // idle while the programs run, answered a later attachment with "connection shutdown"
        // after a round of a minute or more.
        const auto databaseOf = [&](const std::string& name, int round) {
            return (work / (name + "-" + std::to_string(round) + ".fdb")).string();
        };
        for (int round = 1; round <= rounds; ++round) {
            for (const char* name : {"update-db", "isql"}) {
                bench::createDatabase(databaseOf(name, round), locationOf(databaseOf(name, round)),
                                      password);
            }
        }
        sync();
        for (int round = 1; round <= rounds; ++round) {
            const std::string dbUpdate = databaseOf("update-db", round);
            const std::string dbIsql = databaseOf("isql", round);
            const std::string load = bench::loadAverage();
            // The two take turns in their order from round to round, so that neither always
            // runs first on a cold or a warm machine.
            bench::Timed update;
            bench::Timed isqlRun;
            double updateServer = 0.0;
            double isqlServer = 0.0;
            const auto runUpdate = [&] {
                const double before = serverSeconds();
                auto args = bench::updateDbArgs(bench::updateDbProgram(argv[0]), work / "package",
                                                locationOf(dbUpdate));
                if (!snapshot) {
                    args.push_back("--no-snapshot");
                }
                update = bench::runTimed(args, (work / "update-db.out").string());
                updateServer = serverSeconds() - before;
            };
            const auto runIsql = [&] {
                const double before = serverSeconds();
                isqlRun =
                    bench::runTimed({"isql-fb", "-q", "-ch", "UTF8", "-u", "SYSDBA", "-p", password,
                                     "-i", (work / "statements.sql").string(), locationOf(dbIsql)},
                                    (work / "isql.out").string());
                isqlServer = serverSeconds() - before;
            };
            if (round % 2 == 1) {
                runUpdate();
                runIsql();
            } else {
                runIsql();
                runUpdate();
            }
            failed = failed || update.status != 0 || isqlRun.status != 0;
            std::cout << "round " << round << " (load " << load << ")\n"
                      << "  update-db: " << bench::describe(update) << " (exit " << update.status
                      << ")\n"
                      << "  isql-fb:   " << bench::describe(isqlRun) << " (exit " << isqlRun.status
                      << ")\n"
                      << "  ratio update-db / isql-fb: wall " << update.seconds / isqlRun.seconds
                      << ", processor " << update.cpuSeconds() / isqlRun.cpuSeconds() << "\n";
            if (server) {
                std::cout << "  server processor: " << updateServer << " s for update-db, "
                          << isqlServer << " s for isql-fb; ratio with the server's, processor "
                          << (update.cpuSeconds() + updateServer) /
                                 (isqlRun.cpuSeconds() + isqlServer)
                          << "\n";
            }
            updates.push_back(update);
            isqls.push_back(isqlRun);
            fs::remove(dbUpdate);
            fs::remove(dbIsql);
        }
        const bench::Best u = bench::best(updates);
        const bench::Best i = bench::best(isqls);
        std::cout << "best update-db: " << u.wall << " s wall, " << u.cpu << " s processor\n"
                  << "best isql-fb:   " << i.wall << " s wall, " << i.cpu << " s processor\n"
                  << "ratio update-db / isql-fb, best of each: wall " << u.wall / i.wall
                  << ", processor " << u.cpu / i.cpu << "\n";
        if (own) {
            fs::remove_all(work);
        }
        return failed ? 1 : 0;
    } catch (const std::exception& error) {
        std::cerr << "bench-script-run: " << error.what() << '\n';
        return 1;
    }
}
