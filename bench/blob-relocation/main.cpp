// BLOB relocation of generated data files by update-db against cp of the same files to the
// same disk, followed by a sync so that both are durable. Prints, per round and for the best
// round, the wall-clock and processor times, the throughput ratios against cp alone and against
// cp + sync, and the peak resident memory of update-db.
//   bench-blob-relocation [--files N] [--size-mib M] [--rounds R] [--insert-per-row]
//                         [WORK_FOLDER]
// Default: 1,000 files of 1 MiB (1 GiB), 3 rounds; --files 1 --size-mib 1024 gives one file of
// 1 GiB. Each round relocates into a new database and copies into a new folder. The group's
// rows are inserted by one statement, so that the figure is that of the relocation; with
// --insert-per-row by one INSERT each, as packages do, each committed on its own (the cost
// of that is the script run's, measured by bench-script-run).

#include "bench/common/BenchSupport.h"

#include <cstring>
#include <iostream>
#include <random>

namespace {

void writeDataFile(const std::filesystem::path& path, std::size_t bytes, unsigned seed) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 generator(seed);
    std::vector<std::uint64_t> block(1 << 14);
    while (bytes > 0) {
        for (auto& word : block) {
            word = generator();
        }
        const std::size_t n = std::min(bytes, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        bytes -= n;
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    int files = 1000;
    std::size_t sizeMiB = 1;
    int rounds = 3;
    bool insertPerRow = false;
    fs::path work;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
            files = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--size-mib") == 0 && i + 1 < argc) {
            sizeMiB = static_cast<std::size_t>(std::atol(argv[++i]));
        } else if (std::strcmp(argv[i], "--insert-per-row") == 0) {
            insertPerRow = true;
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            work = argv[i];
        }
    }
    const bool own = work.empty();
    if (own) {
        work = fs::temp_directory_path() / ("bench-blob-relocation-" + std::to_string(getpid()));
    }
    try {
        fs::create_directories(work / "package" / "Data");
        std::string script = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCRIPTS>\n"
                             "<T><E STOP_ON_EXCEPTION=\"1\">CREATE TABLE BENCH_DOC (ID INTEGER NOT "
                             "NULL PRIMARY KEY, BODY BLOB SUB_TYPE 0)</E></T>\n"
                             "<R MOVE_BLOB=\"1\" TABLE_NAME=\"BENCH_DOC\" BLOB_FIELD_1=\"BODY\" "
                             "GUID_FIELD_1=\"BODY_KEY\">\n<E STOP_ON_EXCEPTION=\"1\">ALTER TABLE "
                             "BENCH_DOC ADD BODY_KEY VARCHAR(38)</E>\n";
        for (int i = 1; i <= files; ++i) {
            const std::string key = "doc" + std::to_string(i);
            writeDataFile(work / "package" / "Data" / (key + ".lob"), sizeMiB << 20,
                          static_cast<unsigned>(i));
            if (insertPerRow) {
                script +=
                    "<E STOP_ON_EXCEPTION=\"1\">INSERT INTO BENCH_DOC (ID, BODY_KEY) VALUES (" +
                    std::to_string(i) + ", '" + key + "')</E>\n";
            }
        }
        if (!insertPerRow) {
            script += "<E STOP_ON_EXCEPTION=\"1\">EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                      "WHILE (I &lt;= " +
                      std::to_string(files) +
                      ") DO BEGIN INSERT INTO BENCH_DOC (ID, BODY_KEY) VALUES (:I, 'doc' || :I); "
                      "I = I + 1; END END</E>\n";
        }
        script += "</R>\n</SCRIPTS>\n";
        bench::writePackage(work / "package", script);
        setenv("UPDATE_DB_PASSWORD", "masterkey", 1);
        setenv("UPDATE_REGISTRY_DIR", (work / "registry").c_str(), 1);

        const double total = static_cast<double>(files) * static_cast<double>(sizeMiB);
        std::cout << "data: " << files << " files, " << total << " MiB, " << rounds << " rounds\n";
        std::vector<bench::Timed> updates;
        std::vector<bench::Timed> copies;
        bool failed = false;
        // The databases of all rounds are made first: the embedded engine of this process,
        // idle while the programs run, may answer a later attachment with "connection
        // shutdown" after a long round.
        const auto databaseOf = [&](int round) {
            return (work / ("blob-" + std::to_string(round) + ".fdb")).string();
        };
        for (int round = 1; round <= rounds; ++round) {
            bench::createDatabase(databaseOf(round));
        }
        std::cout << "load average before: " << bench::loadAverage() << "\n";
        double worstDurable = 1e300;
        for (int round = 1; round <= rounds; ++round) {
            const std::string database = databaseOf(round);
            fs::remove_all(work / "copy");
            const std::string load = bench::loadAverage();
            // Each program starts with the data files and the database on the disk (sync
            // before it), so that neither pays for what the other left in the file cache; they
            // take turns in which runs first.
            const auto runUpdate = [&] {
                sync();
                return bench::runTimed(bench::updateDbArgs(bench::updateDbProgram(argv[0]),
                                                           work / "package", database),
                                       (work / "update-db.out").string());
            };
            bench::Timed flush;
            const auto runCopy = [&] {
                sync();
                const bench::Timed copy = bench::runTimed(
                    {"cp", "-r", (work / "package" / "Data").string(), (work / "copy").string()},
                    (work / "cp.out").string());
                // cp leaves its data in the file cache; update-db has flushed its database.
                flush = bench::runTimed({"sync"}, (work / "sync.out").string());
                return copy;
            };
            bench::Timed update;
            bench::Timed copy;
            if (round % 2 == 1) {
                update = runUpdate();
                copy = runCopy();
            } else {
                copy = runCopy();
                update = runUpdate();
            }
            failed = failed || update.status != 0 || copy.status != 0;
            const double durable = (copy.seconds + flush.seconds) / update.seconds;
            worstDurable = std::min(worstDurable, durable);
            std::cout << "round " << round << " (load " << load << ", "
                      << (round % 2 == 1 ? "update-db" : "cp") << " first)\n"
                      << "  update-db: " << bench::describe(update) << ", "
                      << total / update.seconds << " MiB/s, peak "
                      << static_cast<double>(update.peakKiB) / 1024.0 << " MiB (exit "
                      << update.status << ")\n"
                      << "  cp:        " << bench::describe(copy) << ", " << total / copy.seconds
                      << " MiB/s; sync afterwards " << flush.seconds << " s\n"
                      << "  throughput update-db / cp: " << copy.seconds / update.seconds
                      << "; update-db / (cp + sync), both durable: " << durable << "\n";
            updates.push_back(update);
            copies.push_back(copy);
            fs::remove(database);
        }
        const bench::Best u = bench::best(updates);
        const bench::Best c = bench::best(copies);
        long peak = 0;
        for (const bench::Timed& t : updates) {
            peak = std::max(peak, t.peakKiB);
        }
        std::cout << "load average after: " << bench::loadAverage() << "\n"
                  << "best update-db: " << u.wall << " s wall (" << total / u.wall << " MiB/s), "
                  << u.cpu << " s processor\n"
                  << "best cp:        " << c.wall << " s wall (" << total / c.wall << " MiB/s), "
                  << c.cpu << " s processor\n"
                  << "throughput update-db / cp, best wall clock: " << c.wall / u.wall << "\n"
                  << "throughput update-db / (cp + sync), lowest of the rounds: " << worstDurable
                  << " (target 0.5)\n"
                  << "peak resident memory of update-db: " << static_cast<double>(peak) / 1024.0
                  << " MiB\n";
        if (own) {
            fs::remove_all(work);
        }
        return failed ? 1 : 0;
    } catch (const std::exception& error) {
        std::cerr << "bench-blob-relocation: " << error.what() << '\n';
        return 1;
    }
}
