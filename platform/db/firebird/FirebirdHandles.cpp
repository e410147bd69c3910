#include "platform/db/firebird/FirebirdHandles.h"

#include "platform/text/Text.h"

#include <ibase.h>

namespace platform::db::firebird {

std::string firebirdMessage(Firebird::IStatus* status) {
    const ISC_STATUS* vector = status->getErrors();
    std::string message;
    char line[1024];
    while (fb_interpret(line, sizeof line, &vector) > 0) {
        if (!message.empty()) {
            message += '\n';
        }
        message += line;
    }
    if (message.empty()) {
        message = "unknown Firebird error";
    }
    // Names and values in the engine's messages come in the connection's character set; file
    // names and the client's own texts may already be UTF-8.
    return text::isValidUtf8(message) ? message : text::cp1251ToUtf8(message);
}

bool connectionLost(Firebird::IStatus* status) {
    const ISC_STATUS* vector = status->getErrors();
    for (std::size_t i = 0; vector != nullptr && vector[i] != isc_arg_end;) {
        const ISC_STATUS kind = vector[i];
        if (kind == isc_arg_gds) {
            switch (vector[i + 1]) {
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_conn_lost:
            case isc_lost_db_connection:
            case isc_att_shutdown:
                return true;
            default:
                break;
            }
        }
        // Every argument takes one item after its kind, but a counted string takes two.
        i += kind == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

} // namespace platform::db::firebird
