// The snapshot before a database update and its restore, on a database of about 1 GiB, against
// the copy of the same file by cp followed by sync. update-db runs whole: its lock, the snapshot
// (copied, flushed and verified) and a database update of one statement; update-db --restore
// then puts the snapshot back (the database's file replaced, verified, the replaced one
// removed). Prints, per round, the load average, the wall clock, processor time and peak memory
// (GNU time's report) of each, and the throughput of each against cp + sync.
//   bench-snapshot-restore [--rounds R] [--size-mib N] [--cold] [WORK_FOLDER]
// Default: 3 rounds, 1024 MiB of BLOB values, a folder in the temporary folder (removed
// afterwards); the database, its snapshot and cp's copy all lie in the work folder.
//
// Each program starts with the file it copies in the same state: read whole into the page cache
// beforehand (untimed), or with --cold dropped from it (POSIX_FADV_DONTNEED of that file alone),
// so that what one program wrote (through the cache or past it) does not decide how fast the
// next one reads.

#include "bench/common/BenchSupport.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr int kChunkMiB = 16;

// Fills the database with BLOB values of kChunkMiB each until they make sizeMiB.
void fill(const std::string& path, int sizeMiB) {
    auto c = platform::db::openConnection(
        platform::db::firebirdConnectionString(path, "SYSDBA", "masterkey"));
    c->execute("CREATE TABLE BENCH_BULK (ID INTEGER NOT NULL PRIMARY KEY, DATA BLOB SUB_TYPE 0)");
    c->beginBulkWrites();
    std::string chunk(static_cast<std::size_t>(kChunkMiB) << 20, '\0');
    for (int i = 0; i * kChunkMiB < sizeMiB; ++i) {
        for (std::size_t at = 0; at < chunk.size(); at += 4096) {
            chunk[at] = static_cast<char>('a' + (i + static_cast<int>(at >> 12)) % 26);
        }
        c->execute("INSERT INTO BENCH_BULK (ID) VALUES (" + std::to_string(i) + ")");
        std::istringstream data(chunk);
        c->writeBlob("BENCH_BULK", "DATA", "ID", std::to_string(i), data);
    }
    c->endBulkWrites();
    c->close();
}

// runTimed through GNU time, whose report of the program's peak resident memory is the
// program's own: the rusage of a child that posix_spawn starts counts the memory of the parent
// (this benchmark, with its embedded engine) that it shared until its exec.
bench::Timed runMeasured(std::vector<std::string> args, const fs::path& log) {
    const std::string peakFile = log.string() + ".peak";
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile});
    bench::Timed t = bench::runTimed(args, log.string());
    std::ifstream peak(peakFile);
    peak >> t.peakKiB;
    return t;
}

// The file read whole into the page cache, or with cold dropped from it.
void settle(const fs::path& file, bool cold) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot read " + file.string());
    }
    if (cold) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    } else {
        std::vector<char> buffer(std::size_t{1} << 20);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
    }
    ::close(fd);
}

// The newest snapshot in the folder (their names sort in the order they were taken).
fs::path newestSnapshot(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".fdb") {
            files.push_back(entry.path());
        }
    }
    if (files.empty()) {
        throw std::runtime_error("no snapshot in " + folder.string());
    }
    return *std::max_element(files.begin(), files.end());
}

std::string line(const char* name, const bench::Timed& t, double mib) {
    std::ostringstream out;
    out << "  " << name << ": " << bench::describe(t) << ", peak " << t.peakKiB / 1024 << " MiB, "
        << mib / t.seconds << " MiB/s (exit " << t.status << ")";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    int sizeMiB = 1024;
    bool cold = false;
    fs::path work;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--size-mib") == 0 && i + 1 < argc) {
            sizeMiB = std::max(kChunkMiB, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--cold") == 0) {
            cold = true;
        } else {
            work = argv[i];
        }
    }
    const bool own = work.empty();
    if (own) {
        work = fs::temp_directory_path() / ("bench-snapshot-restore-" + std::to_string(getpid()));
    }
    try {
        fs::create_directories(work);
        setenv("UPDATE_DB_PASSWORD", "masterkey", 1);
        setenv("UPDATE_REGISTRY_DIR", (work / "registry").c_str(), 1);
        setenv("UPDATE_STATE_DIR", (work / "state").c_str(), 1);
        const std::string database = (work / "catalex.fdb").string();
        const std::string copy = (work / "copy.fdb").string();
        bench::createDatabase(database);
        fill(database, sizeMiB);
        // One statement: the run is the lock, the snapshot and a short update.
        bench::writePackage(work / "package",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCRIPTS>\n<G>\n<E "
                            "STOP_ON_EXCEPTION=\"1\" LOG_ERROR=\"1\">CREATE TABLE BENCH_MARK (ID "
                            "INTEGER)</E>\n</G>\n</SCRIPTS>\n");
        sync();
        const double mib = static_cast<double>(fs::file_size(database)) / (1024.0 * 1024.0);
        std::cout << "database " << database << ": " << mib << " MiB; " << rounds << " rounds; "
                  << (cold ? "each program's source dropped from the page cache"
                           : "each program's source read into the page cache")
                  << " before it starts\n";
        const std::string program = bench::updateDbProgram(argv[0]);
        const std::string connection =
            "Provider=LCPI.IBProvider.2;Location=" + database + ";User Id=SYSDBA";
        bool failed = false;
        for (int round = 1; round <= rounds; ++round) {
            const std::string load = bench::loadAverage();
            bench::Timed cp;
            bench::Timed snapshot;
            bench::Timed restore;
            const auto runCp = [&] {
                settle(database, cold);
                cp = runMeasured({"sh", "-c", "cp \"$0\" \"$1\" && sync", database, copy},
                                 work / "cp.out");
                fs::remove(copy);
            };
            const auto runUpdate = [&] {
                settle(database, cold);
                snapshot = runMeasured(bench::updateDbArgs(program, work / "package", database),
                                       work / "update-db.out");
                settle(newestSnapshot(work / "state" / "snapshots"), cold);
                restore = runMeasured({program, "--restore", "--connection", connection},
                                      work / "restore.out");
            };
            // They take turns in which runs first.
            if (round % 2 == 1) {
                runCp();
                runUpdate();
            } else {
                runUpdate();
                runCp();
            }
            failed = failed || cp.status != 0 || snapshot.status != 0 || restore.status != 0;
            std::cout << "round " << round << " (load " << load << ", after "
                      << bench::loadAverage() << ")\n"
                      << line("cp + sync", cp, mib) << "\n"
                      << line("update-db (snapshot, update)", snapshot, mib) << "\n"
                      << line("update-db --restore", restore, mib) << "\n"
                      << "  throughput against cp + sync: snapshot "
                      << cp.seconds / snapshot.seconds << ", restore "
                      << cp.seconds / restore.seconds << "\n";
        }
        if (own) {
            fs::remove_all(work);
        }
        return failed ? 1 : 0;
    } catch (const std::exception& error) {
        std::cerr << "bench-snapshot-restore: " << error.what() << '\n';
        return 1;
    }
}
