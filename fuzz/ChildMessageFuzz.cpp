// Datagrams on the message socket of a run, as any program of the user can send them:
// decoded, sent through the encoding of UpdateNotify.h again, and handed to the handlers of a
// run that is transferring reference groups or updating settings.

#include "fuzz/FuzzSupport.h"
#include "platform/os/UpdateNotify.h"
#include "platform/text/Text.h"
#include "tests/support/RecordingHost.h"
#include "update/run/ChildMessageReceiver.h"
#include "update/run/RunContext.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte says how the socket delivered the rest and which step the run is in.
    const bool truncated = (data[0] & 1) != 0;
    const int kind = (data[0] >> 1) % 3;
    const std::string_view datagram = fuzz::bytesOf(data + 1, size - 1);

    const auto message = update::run::decodeChildMessage(datagram, truncated);
    if (!message) {
        return 0;
    }
    fuzz::require(message->text.size() <= kUpdateNotifyTextLimit, "a text is within the limit");
    fuzz::require(message->text.find('\0') == std::string::npos, "a text ends at a zero byte");
    fuzz::require(message->text.size() + kUpdateNotifyHeaderSize <= datagram.size(),
                  "a text is a part of its datagram");

    std::string again(kUpdateNotifyHeaderSize, '\0');
    updateNotifyPutHeader(reinterpret_cast<unsigned char*>(again.data()), message->number,
                          message->value);
    again += message->text;
    const auto reread = update::run::decodeChildMessage(again);
    fuzz::require(reread && reread->number == message->number && reread->value == message->value &&
                      reread->text == message->text,
                  "a decoded message encodes to a datagram that decodes to it");

    testsupport::RecordingHost host;
    update::run::RunContext context{host};
    context.CurrentUpdateKind = kind;
    context.CurrentConfigItem = 1;
    context.CurrentItemShare = 40.0;
    context.ItemStartPosition = 30.0;
    context.CurrentChildCommand = "RefGroupImport.exe SCHEMA=\"s.xml\"";
    if (!fuzz::completes([&] { update::run::dispatchChildMessage(context, *message); })) {
        return 0;
    }
    for (const std::string& line : host.logLines()) {
        fuzz::require(platform::text::isValidUtf8(line), "the run log holds UTF-8");
    }
    fuzz::require(host.barPosition() >= 0 && host.barPosition() <= 100,
                  "the bar stays in its range");
    return 0;
}
