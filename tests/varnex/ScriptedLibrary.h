#pragma once

// Runs the library on a scripted connection: the library's opener hands out a connection that
// forwards to a ScriptedConnection the test keeps, so the test reads the journal afterwards.

#include "platform/db/ForwardingConnection.h"
#include "tests/support/ScriptedConnection.h"
#include "varnex/State.h"

#include <memory>
#include <string>

namespace varnextest {

// The scripted connection lent to the library, which closes (and destroys) what its opener
// gives it; with failClose, closing fails as a lost connection does.
class LentConnection : public platform::db::ForwardingConnection {
public:
    LentConnection(testsupport::ScriptedConnection& target, bool failClose)
        : ForwardingConnection(target), failClose_(failClose) {}

    void close() override {
        if (failClose_) {
            throw platform::db::DbError("connection lost while closing");
        }
        ForwardingConnection::close();
    }

private:
    bool failClose_;
};

// Makes the library open connections to the scripted one.
inline void useScriptedConnection(testsupport::ScriptedConnection& scripted,
                                  bool failClose = false) {
    varnex::setConnectionOpener([&scripted, failClose](const std::string&) {
        return std::make_unique<LentConnection>(scripted, failClose);
    });
}

// The old layout of one form, LOK_A, with one text column NAME and two records: "a'b" and "7".
inline void scriptOneForm(testsupport::ScriptedConnection& c) {
    c.tables = {"REG_LOK7", "REG_LOK_STR", "REG_LOK12", "REG_LOK13", "LOK_A"};
    c.answer("select * from REG_LOK7", {{"ID", "TABNAME"}, {}, {{"1", "LOK_A"}}});
    c.answer("from REG_LOK_STR where FID=1",
             {{"FID", "SORT_ORDER", "USER_FIELD_TITLE", "FIELD_WIDTH", "USER_FIELD_NAME",
               "LOOKUP_DATA", "LOOKUP_TYPE", "HIDDEN_FIELD", "INDEX_FIELD"},
              {},
              {{"1", "1", "Имя", "10", "name", std::nullopt, std::nullopt, std::nullopt,
                std::nullopt}}});
    c.answer("select NAME from LOK_A where 1=2", {{"NAME"}, {}, {}});
    c.answer(" ID from REG_LOK18", {{"ID"}, {}, {{"5"}}});
    c.answer("select * from LOK_A", {{"NAME"}, {}, {{"a'b"}, {"7"}}});
}

} // namespace varnextest
