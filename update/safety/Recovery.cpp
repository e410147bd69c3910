/*
 * Reads an unfinished run journal into the state the run was left in, saves and restores the
 * registry values of the saved connection, and words the recovery report. interruptedRun replays
 * the records in order, each later record overriding what earlier ones set, so the result is what
 * was still open when the journal stopped. savedConnectionRecords writes the records that
 * restoreRegistryRecords later reads back: one registry-key record counting the key's existing
 * names, and one registry-value record per saved value. describeRecovery combines an
 * InterruptedRun with what the caller recovered into one paragraph, either in Russian or through
 * the translation catalog.
 */
#include "update/safety/Recovery.h"

#include "platform/registry/KeyPath.h"
#include "platform/registry/Store.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/run/RunContext.h"
#include "update/run/SavedConnection.h"

#include <cstdio>

namespace update::safety {

namespace {

using platform::registry::RegKey;

// The two values of the saved connection that are journaled and restored, in this order.
constexpr const char* kSavedValues[] = {run::kConnectionStringValue, run::kServerTypeValue};

// Turns pairs of hex digits back into bytes, undoing the hexOfBytes of savedConnectionRecords:
// "41ff" gives the bytes 0x41 and 0xFF. std::stoi throws std::invalid_argument on a pair that is
// not a hex number.
std::string unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

// A journal path that does not split into a key path throws StoreError, the error that
// restoreRegistryRecords and savedConnectionRecords are documented to throw.
platform::registry::KeyPath keyPathOf(const std::string& path) {
    const auto keyPath = platform::registry::splitKeyPath(path);
    if (!keyPath) {
        throw platform::registry::StoreError(platform::text::tr(
            "the run journal names the registry key \"%s\", which is no key path", {path}));
    }
    return *keyPath;
}

// With russian set, the Russian text is returned as is. Otherwise the English text is only marked
// for the catalog, and describeRecovery translates it. Any kind other than the three known ones
// gets a generic name.
const char* kindName(int kind, bool russian) {
    switch (kind) {
    case run::kKindDatabase:
        return russian ? "обновление базы данных" : platform::text::trNoop("the database update");
    case run::kKindTransfer:
        return russian ? "перенос групп справочников"
                       : platform::text::trNoop("the transfer of reference groups");
    case run::kKindSettings:
        return russian ? "обновление настроек ПЛЕКСАР"
                       : platform::text::trNoop("the settings update");
    default:
        return russian ? "неизвестный этап" : platform::text::trNoop("an unknown kind");
    }
}

} // namespace

// Example: records started, kind-started 0, item-started A, item-ended, item-started B give kind 0
// and item B. A later kind-ended sets kind to -1 but leaves item as it was, while a new
// kind-started clears it. A second started record overwrites the who and when of the first.
InterruptedRun interruptedRun(const std::vector<JournalRecord>& records) {
    InterruptedRun run;
    for (const JournalRecord& r : records) {
        if (r.event == event::kStarted) {
            run.started = r.field(0);
            run.user = r.field(1);
            run.host = r.field(2);
            run.pid = r.field(3);
            run.program = r.field(4);
        } else if (r.event == event::kKindStarted) {
            // std::atoi gives 0 for text that is not a number.
            run.kind = std::atoi(r.field(0).c_str());
            run.item.clear();
        } else if (r.event == event::kKindEnded) {
            run.kind = -1;
        } else if (r.event == event::kItemStarted) {
            run.item = r.field(0);
        } else if (r.event == event::kItemEnded) {
            run.item.clear();
        } else if (r.event == event::kForcedWritesOff) {
            run.inBulkWrites = true;
            // Separates the BLOB filling from forced writes switched off for the whole update;
            // describeRecovery does not report the latter as BLOB filling.
            run.fastUpdate = r.field(1) == kForcedWritesForUpdate;
        } else if (r.event == event::kForcedWritesOn) {
            run.inBulkWrites = false;
        } else if (r.event == event::kRegistryValue) {
            // Any saved registry value marks the connection as replaced until a registry-restored
            // record follows.
            run.registryReplaced = true;
        } else if (r.event == event::kRegistryRestored) {
            run.registryReplaced = false;
        } else if (r.event == event::kSignal) {
            run.signal = std::atoi(r.field(0).c_str());
        } else if (r.event == event::kConnectionLost) {
            run.connectionLost = true;
        } else if (r.event == event::kSnapshotStarted) {
            // Started, taken and failed records toggle snapshotUnfinished, so only a start with no
            // later taken or failed record leaves it true. The path, partial file and method stay
            // from the last start.
            run.snapshotUnfinished = true;
            run.snapshotPath = r.field(0);
            run.snapshotPartial = r.field(1);
            run.snapshotMethod = r.field(2);
        } else if (r.event == event::kSnapshotTaken) {
            run.snapshotUnfinished = false;
            run.snapshot = snapshotOfRecord(r);
        } else if (r.event == event::kSnapshotFailed) {
            run.snapshotUnfinished = false;
        } else if (r.event == event::kBackupMode) {
            // Any field other than begin, such as an end record, clears the mode.
            run.backupMode = r.field(0) == "begin";
        } else if (r.event == event::kRestoreStarted) {
            run.restoring = true;
        } else if (r.event == event::kRestoreEnded) {
            run.restoring = false;
        }
    }
    return run;
}

// Reads the store without changing it. Example: if the connection key's path has four names and
// only the first two exist, the key record carries 2 and both value records say absent, because
// the walk stopped at the missing key.
std::vector<JournalRecord> savedConnectionRecords() {
    const RegKey top = platform::registry::loadStore(platform::registry::Root::LocalMachine);
    const platform::registry::KeyPath path = keyPathOf(run::kBdConnectionKey);
    // How many of the key's names exist: the keys below them are made by the login.
    std::size_t existing = 0;
    const RegKey* key = &top;
    for (const std::string& name : path) {
        key = key->subkey(name);
        // key stays null from here on, so both values below are recorded as absent.
        if (key == nullptr) {
            break;
        }
        ++existing;
    }
    std::vector<JournalRecord> records;
    records.push_back({event::kRegistryKey, {run::kBdConnectionKey, std::to_string(existing)}});
    for (const char* name : kSavedValues) {
        const platform::registry::RegValue* value = key == nullptr ? nullptr : key->findValue(name);
        if (value == nullptr) {
            // A missing value is recorded with absent in place of its type; restoreRegistryRecords
            // tests for this.
            records.push_back({event::kRegistryValue, {run::kBdConnectionKey, name, "absent"}});
        } else {
            // Keeps the name as stored, its numeric type and its data in hex, so unhex can rebuild
            // the exact bytes.
            records.push_back({event::kRegistryValue,
                               {run::kBdConnectionKey, value->name, std::to_string(value->type),
                                platform::text::hexOfBytes(value->data)}});
        }
    }
    return records;
}

void restoreRegistryRecords(const std::vector<JournalRecord>& records) {
    platform::registry::updateStore(platform::registry::Root::LocalMachine, [&](RegKey& top) {
        // Values are handled first because removing a value that was absent may empty a key the
        // login made, which the second pass can then remove.
        for (const JournalRecord& r : records) {
            if (r.event != event::kRegistryValue) {
                continue;
            }
            const platform::registry::KeyPath path = keyPathOf(r.field(0));
            if (r.field(2) == "absent") {
                // An absent value is removed only where its key exists; no key is created for it.
                if (RegKey* key = top.find(path)) {
                    key->removeValue(r.field(1));
                }
            } else {
                // create makes any missing keys along the path before the value is set with its
                // journaled type and bytes.
                top.create(path).setValue(r.field(1),
                                          static_cast<std::uint32_t>(std::stoul(r.field(2))),
                                          unhex(r.field(3)));
            }
        }
        for (const JournalRecord& r : records) {
            if (r.event != event::kRegistryKey) {
                continue;
            }
            // The keys the login made go again when nothing else came to lie in them.
            platform::registry::KeyPath path = keyPathOf(r.field(0));
            const auto existing = static_cast<std::size_t>(std::stoul(r.field(1)));
            // Walks up from the deepest key, removing each empty one. It stops at the first key
            // that still holds values or subkeys, or at the number of names that existed before.
            // Example: four names with 2 existing lose at most the fourth and the third. A key
            // already gone is skipped and the walk moves on to its parent.
            while (path.size() > existing) {
                const RegKey* key = top.find(path);
                if (key != nullptr && (!key->values().empty() || !key->subkeys().empty())) {
                    break;
                }
                if (key != nullptr) {
                    top.remove(path);
                }
                path.pop_back();
            }
        }
        return true;
    });
}

// Both branches build the same sequence: who ran the run and where it stopped, then what was
// recovered, then how the database stands.
std::string describeRecovery(const InterruptedRun& run, const Recovered& recovered, bool russian) {
    // Gives user@host, with ? for an unknown user and no @ part when there is no host.
    const std::string who =
        (run.user.empty() ? std::string("?") : run.user) + (run.host.empty() ? "" : "@" + run.host);
    std::string text;
    if (russian) {
        text = "Последний запуск обновления этой базы данных был прерван: " +
               (run.program.empty() ? std::string("программа") : run.program) + ", запущенная " +
               run.started + " пользователем " + who + " (процесс " + run.pid + ")";
        if (run.signal != 0) {
            text += ", остановлена сигналом " + std::to_string(run.signal);
        }
        if (run.connectionLost) {
            text += ", потеряла соединение с базой данных";
        }
        if (run.kind >= 0) {
            text += std::string(", этап: ") + kindName(run.kind, true);
        }
        if (!run.item.empty()) {
            text += ", элемент " + run.item;
        }
        // Forced writes that were off for the whole fast update are not reported as BLOB filling.
        if (run.inBulkWrites && !run.fastUpdate) {
            text += ", при заполнении BLOB-полей";
        }
        if (run.snapshotUnfinished) {
            text += ", при создании копии базы данных";
        }
        if (recovered.restore.interrupted) {
            text += ", при восстановлении базы данных из копии " + recovered.restore.snapshot;
        }
        text += ".";
        if (recovered.forcedWrites) {
            text += " Принудительная запись (forced writes) базы данных снова включена.";
            if (!recovered.notFlushed.empty()) {
                text += " Записанное без неё не удалось сбросить на диск отсюда: " +
                        recovered.notFlushed + ".";
            }
        }
        if (recovered.registry) {
            text += " Сохранённое подключение в реестре восстановлено.";
        }
        if (recovered.backupMode) {
            text += " Режим резервного копирования базы данных, начатый для копии, завершён.";
        }
        if (recovered.snapshotRemoved) {
            text += " Незавершённая копия базы данных удалена.";
        }
        // After an interrupted restore, the database is either as it was before the restore or
        // holds the verified restored copy. Either way, the sentence about changes staying and the
        // snapshot hint do not apply, so the text ends here.
        if (recovered.restore.putBack || recovered.restore.databaseUntouched) {
            text += " База данных осталась такой, какой была до восстановления; восстановление "
                    "можно запустить снова.";
            return text;
        }
        if (recovered.restore.restoredKept) {
            text += " База данных восстановлена из копии и проверена; заменённая база данных "
                    "удалена.";
            return text;
        }
        text += " Изменения, сделанные до остановки, остались в базе данных.";
        if (run.snapshot) {
            text += " Копия базы данных до этого запуска: " + run.snapshot->path + " (версия " +
                    run.snapshot->version +
                    "); вернуть базу данных к ней: " + restoreCommand(*run.snapshot);
        }
        return text;
    }
    using platform::text::tr;
    text = tr("the last run on this database was interrupted: %s started %s by %s (process %s)",
              {run.program.empty() ? tr("a run") : run.program, run.started, who, run.pid});
    if (run.signal != 0) {
        text += tr(", stopped by signal %s", {std::to_string(run.signal)});
    }
    if (run.connectionLost) {
        text += tr(", lost its connection to the database");
    }
    if (run.kind >= 0) {
        // TRANSLATORS: the kind of the update that ran, such as "the database update".
        text += tr(", in %s", {tr(kindName(run.kind, false))});
    }
    if (!run.item.empty()) {
        // TRANSLATORS: the item is a file of the release package.
        text += tr(", at the item %s", {run.item});
    }
    if (run.inBulkWrites && !run.fastUpdate) {
        text += tr(", while filling BLOB fields");
    }
    if (run.snapshotUnfinished) {
        text += tr(", while taking the snapshot of the database");
    }
    if (recovered.restore.interrupted) {
        text += tr(", while restoring the snapshot %s", {recovered.restore.snapshot});
    }
    text += ".";
    if (recovered.forcedWrites) {
        text += " " + tr("Recovered: forced writes of the database are on again.");
        if (!recovered.notFlushed.empty()) {
            text += " " + tr("What was written without them could not be flushed to the disk "
                             "from here: %s.",
                             {recovered.notFlushed});
        }
    }
    if (recovered.registry) {
        text += " " + tr("Recovered: the saved connection in the registry is as it was before "
                         "that run.");
    }
    if (recovered.backupMode) {
        text += " " + tr("Recovered: the backup mode of the database, begun for the snapshot, has "
                         "ended.");
    }
    if (recovered.snapshotRemoved) {
        text += " " + tr("Recovered: the unfinished snapshot was removed.");
    }
    // putBack means this recovery put the files back; databaseUntouched means they were never
    // changed, hence the sentence without the Recovered prefix.
    if (recovered.restore.putBack || recovered.restore.databaseUntouched) {
        text += " " + (recovered.restore.putBack
                           ? tr("Recovered: the database is as it was before the restore; the "
                                "restore can be run again.")
                           : tr("The database is as it was before the restore; the restore can "
                                "be run again."));
        return text;
    }
    if (recovered.restore.restoredKept) {
        text += " " + tr("The restored database had been verified: it stays, and the replaced "
                         "one was removed.");
        return text;
    }
    // Only this branch adds this sentence, and only when none of the four recoveries was made.
    // Restore repairs are covered by the returns above.
    if (!recovered.forcedWrites && !recovered.registry && !recovered.backupMode &&
        !recovered.snapshotRemoved) {
        text += " " + tr("Nothing was left to put back.");
    }
    text += " " + tr("What it changed in the database before it stopped stays there.");
    // With a finished snapshot, the administrator gets the command that restores it, built by
    // restoreCommand.
    if (run.snapshot) {
        text +=
            " " + tr("Its snapshot %s holds the database as it was before that run (version "
                     "%s); to go back to it, run: %s",
                     {run.snapshot->path, run.snapshot->version, restoreCommand(*run.snapshot)});
    }
    return text;
}

} // namespace update::safety
