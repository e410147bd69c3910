// update-db --rehearse: the real update of a Firebird database, run on a temporary copy in a
// local file, then what changed in the copy. The original is only read (to copy it): a local
// file directly, a database of a server through the server's services.

#include "platform/db/ConnectionString.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "tools/update-db/UpdateDb.h"
#include "update/connect/uValList.h"
#include "update/engine/RunDialect.h"
#include "update/safety/Attachments.h"
#include "update/safety/DatabaseChanges.h"
#include "update/safety/RehearsalCopy.h"

namespace tools::updatedb {

using platform::text::tr;

int runRehearsal(update::run::RunContext& context, const Options& options, const Output& output,
                 update::console::RunReport& report) {
    const std::string type = options.type ? *options.type : databaseTypeOf(options.connection);
    update::connect::TValList parameters;
    parameters.ParseText(options.connection);
    const std::string location = parameters.GetValue("Location");
    if (update::engine::dialectOf(type) != update::engine::Dialect::Firebird || location.empty()) {
        throw UsageError(tr("--rehearse needs a Firebird database"));
    }
    const std::string user = parameters.GetValue("User Id");
    const Password password = databasePassword(options);

    report.rehearsalOf = location;
    std::optional<update::safety::RehearsalCopy> copy;
    try {
        copy.emplace(location, update::safety::rehearsalFolder(options.workDir), user,
                     password.value);
    } catch (const update::safety::RehearsalError& error) {
        output.err << "update-db: " << tr("no rehearsal: %s", {error.what()}) << '\n';
        return kExitFailed;
    }
    output.out << update::safety::rehearsalStartLine(location, copy->fromBackup()) << '\n'
               << std::flush;

    update::safety::DatabaseSnapshot before;
    try {
        before =
            update::safety::snapshotOfFile(*context.factory, copy->path(), user, password.value);
    } catch (const platform::db::DbError& error) {
        output.err << "update-db: " << tr("cannot open the copy: %s", {error.what()}) << '\n';
        return kExitRefused;
    }
    // Others attached to the original are listed, but the copy is the rehearsal's alone.
    StartedRun started;
    started.original =
        update::safety::originalAttachments(*context.factory, *copy, user, password.value);
    Options onCopy = options;
    // The copy is thrown away at the end: it needs no snapshot.
    onCopy.safety.noSnapshot = true;
    parameters.SetValue("Location", copy->path());
    onCopy.connection = parameters.BuildText();
    if (const auto status = prepareRun(context, onCopy, output.err)) {
        return *status;
    }
    const int status = runUpdate(context, onCopy, output.err, report, started);
    context.connections.closeAll();
    try {
        const auto after =
            update::safety::snapshotOfFile(*context.factory, copy->path(), user, password.value);
        output.out << tr("What the update changed in the copy:") << '\n'
                   << update::safety::describeChanges(before, after) << std::flush;
    } catch (const platform::db::DbError& error) {
        output.err << "update-db: "
                   << tr("cannot read the copy after the update: %s", {error.what()}) << '\n';
        return status == kExitSuccess ? kExitFailed : status;
    }
    return status;
}

} // namespace tools::updatedb
