#pragma once

// What a run tells the keeper of its journal (update/safety) before each step that would leave
// something to repair if the program were killed in it, and after the step. A keeper that
// cannot write its journal throws: the step then does not happen, and the error ends the work as
// any other error would.

#include <string>

namespace platform::db {
class Connection;
} // namespace platform::db

namespace update::run {

struct RunContext;

class RunEvents {
public:
    virtual ~RunEvents() = default;

    // A login has passed its checks and is about to hand over: RunConnectionString and
    // DatabaseType are set, and unless leaveSavedConnection it will replace the product's saved
    // connection in the registry next.
    virtual void loggingIn(RunContext& context) { (void)context; }
    // Closing has written the saved connection back into the registry.
    virtual void savedConnectionRestored() {}

    // The run has been confirmed and its kinds are about to run: whether the database is to be
    // saved before its update (the update page's check box).
    virtual void snapshotChosen(bool wanted) { (void)wanted; }

    // An update kind (kKindDatabase, kKindTransfer, kKindSettings) starts and ends; an error
    // that ends a kind ends it as a failure.
    virtual void kindStarting(int kind) { (void)kind; }
    virtual void kindEnded(int kind, bool succeeded) {
        (void)kind;
        (void)succeeded;
    }
    // An item of the database update (its file) starts and ends.
    virtual void itemStarting(const std::string& file) { (void)file; }
    virtual void itemEnded(const std::string& file, bool succeeded) {
        (void)file;
        (void)succeeded;
    }

    // The BLOB filling is about to begin bulk writing on the connection (which may switch the
    // database's forced writes off), and has ended it (they are back as they were).
    virtual void bulkWritesStarting(platform::db::Connection& connection) { (void)connection; }
    virtual void bulkWritesEnded() {}
};

} // namespace update::run
