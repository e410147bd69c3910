#pragma once

// Opening an attachment to a Firebird database from the connection's parameters: the
// database parameter block of every attachment of the backend.

#include "platform/db/firebird/FirebirdBackend.h"
#include "platform/db/firebird/FirebirdHandles.h"
#include "platform/db/firebird/FirebirdValues.h"

#include <firebird/Interface.h>

namespace platform::db::firebird {

enum class OpenMode { Attach, Create };

// Whether the database writes its pages synchronously ("forced writes"), a setting stored in
// the database itself: kept as stored, or changed by this attachment (which needs the rights
// of the database's owner) for it and every later one.
enum class ForcedWrites { AsStored, Off, On };

AttachmentHandle openFirebirdAttachment(Firebird::IMaster* master, const Params& params,
                                        const FirebirdCodec& codec, OpenMode mode,
                                        ForcedWrites forcedWrites = ForcedWrites::AsStored);

} // namespace platform::db::firebird
