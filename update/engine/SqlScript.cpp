/*
 * Builds a script from entries kept in order, statements and comments, for the database's own
 * command-line tool, and writes it out. For Firebird it wraps everything in SET TERM with a
 * terminator chosen so that no statement contains it. For MSSQL and Oracle it ends each statement
 * with that tool's batch separator.
 */
#include "update/engine/SqlScript.h"

#include "platform/text/Messages.h"
#include "platform/text/Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace update::engine {

namespace {

// A comment that cannot end early: "*/" inside is broken up.
std::string blockComment(std::string text) {
    for (auto at = text.find("*/"); at != std::string::npos; at = text.find("*/", at)) {
        text.replace(at, 2, "* /");
    }
    return "/* " + text + " */\n";
}

bool holds(const std::vector<std::string>& statements, const std::string& part) {
    for (const std::string& statement : statements) {
        if (statement.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string scriptTerminator(const std::vector<std::string>& statements) {
    // Candidates are tried in this order; statements holding "^" and "!!" but not "^^" get "^^".
    for (const char* candidate : {"^", "!!", "^^", "#$#", "@@@"}) {
        if (!holds(statements, candidate)) {
            return candidate;
        }
    }
    std::string terminator = "~~";
    // Grows one tilde at a time until no statement holds it, so it always ends: a run of tildes
    // longer than every statement cannot be held.
    while (holds(statements, terminator)) {
        terminator += '~';
    }
    return terminator;
}

std::string SqlScript::text(Dialect dialect) const {
    std::vector<std::string> statements;
    for (const Entry& entry : entries_) {
        if (entry.statement) {
            statements.push_back(entry.text);
        }
    }
    std::string out;
    if (dialect == Dialect::Firebird) {
        const std::string terminator = scriptTerminator(statements);
        out += blockComment("Run with: isql-fb -ch UTF8 -user USER -i THIS-FILE DATABASE");
        out += "SET TERM " + terminator + " ;\n";
        for (const Entry& entry : entries_) {
            if (!entry.statement) {
                out += blockComment(entry.text);
            } else if (platform::text::asciiUpper(entry.text) == "COMMIT") {
                out += "COMMIT" + terminator + "\n";
            } else {
                // Each statement that succeeds is committed, as the update does.
                out += entry.text + "\n" + terminator + "\nCOMMIT" + terminator + "\n";
            }
        }
        out += "SET TERM ; " + terminator + "\n";
        return out;
    }
    const bool oracle = dialect == Dialect::Oracle;
    out += oracle ? "-- Run with: sqlplus USER@SERVER @THIS-FILE\n"
                  : "-- Run with: sqlcmd -S SERVER -d DATABASE -i THIS-FILE\n";
    for (const Entry& entry : entries_) {
        if (!entry.statement) {
            out += blockComment(entry.text);
        } else if (platform::text::asciiUpper(entry.text) != "COMMIT") {
            out += entry.text + (oracle ? "\n/\n" : "\nGO\n");
        } else if (oracle) {
            out += "COMMIT\n/\n";
        }
    }
    return out;
}

void writeScriptFile(const std::string& path, std::string_view bytes) {
    const bool standardOutput = path == "-";
    const int fd = standardOutput
                       ? STDOUT_FILENO
                       : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error(
            platform::text::tr("cannot write %s: %s", {path, std::strerror(errno)}));
    }
    // fchmod also narrows a file that already existed, which open's mode argument does not touch;
    // standard output is left as it is.
    bool written = standardOutput || ::fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    // The write's errno is saved before close can overwrite it. The message uses close's errno
    // only when all bytes were written.
    const int error = errno;
    if ((!standardOutput && ::close(fd) != 0) || !written) {
        throw std::runtime_error(platform::text::tr(
            "cannot write %s: %s", {path, std::strerror(written ? errno : error)}));
    }
}

} // namespace update::engine
