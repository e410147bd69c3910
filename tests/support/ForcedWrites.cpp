/*
 * Reports and changes a database file's forced-writes flag through Firebird's object interface,
 * attaching with the embedded engine rather than a server. Both public functions go through
 * attachAndRead, which only reads when given -1, or puts 0 or 1 into the attachment's parameters
 * and then reads the flag back from the same attachment. setForcedWrites compares that read-back
 * value with the one it asked for. Every Firebird error is turned into std::runtime_error carrying
 * the formatted status text.
 */
#include "tests/support/ForcedWrites.h"

#include "platform/db/ConnectionString.h"

#include <firebird/Interface.h>
#include <ibase.h>
#include <stdexcept>

namespace testsupport {

namespace {

// Attaches with the embedded engine, optionally changing the setting, and reads it back.
bool attachAndRead(const std::string& databaseFile, int change) {
    // A connection of the database layer first: it prepares the engine's environment (lock
    // folder, root) of this process.
    platform::db::openConnection(
        platform::db::firebirdConnectionString(databaseFile, "SYSDBA", "masterkey"))
        ->close();

    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* raw = master->getStatus();
    // ThrowStatusWrapper makes each failing call below throw Firebird::FbException, so all
    // failures meet in the one catch.
    Firebird::ThrowStatusWrapper status(raw);
    Firebird::IXpbBuilder* dpb = nullptr;
    Firebird::IProvider* provider = nullptr;
    Firebird::IAttachment* attachment = nullptr;
    bool result = false;
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB,
                                                        nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status, isc_dpb_password, "masterkey");
        // Limits this attachment to the embedded engine, so the file name is opened by this
        // process itself rather than through a server.
        dpb->insertString(&status, isc_dpb_config, "Providers=Engine12");
        // A negative change leaves the flag out of the parameters, so the attachment only reads
        // the setting.
        if (change >= 0) {
            dpb->insertInt(&status, isc_dpb_force_write, change);
        }
        provider = master->getDispatcher();
        attachment = provider->attachDatabase(
            &status, databaseFile.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        const unsigned char items[] = {isc_info_forced_writes, isc_info_end};
        unsigned char buffer[16] = {};
        attachment->getInfo(&status, sizeof items, items, sizeof buffer, buffer);
        // The reply holds the item byte, then a two-byte little-endian length, then the value; any
        // other first byte means the engine did not answer the item.
        if (buffer[0] != isc_info_forced_writes) {
            throw std::runtime_error("no forced-writes information for " + databaseFile);
        }
        // For example buffer[1] = 4 and buffer[2] = 0 give a length of 4; the flag is on when the
        // first value byte, buffer[3], is non-zero.
        const int length = buffer[1] | (buffer[2] << 8);
        result = length > 0 && buffer[3] != 0;
        attachment->detach(&status);
        // Cleared after detaching so that the attachment is not released a second time.
        attachment = nullptr;
    } catch (const Firebird::FbException& e) {
        char text[512] = {};
        master->getUtilInterface()->formatStatus(text, sizeof text - 1, e.getStatus());
        if (attachment != nullptr) {
            attachment->release();
        }
        if (provider != nullptr) {
            provider->release();
        }
        if (dpb != nullptr) {
            dpb->dispose();
        }
        raw->dispose();
        throw std::runtime_error(std::string("cannot read the header of ") + databaseFile + ": " +
                                 text);
    }
    // On success the attachment is already detached, so only the provider, the parameter builder
    // and the status remain to be freed.
    provider->release();
    dpb->dispose();
    raw->dispose();
    return result;
}

} // namespace

bool forcedWrites(const std::string& databaseFile) {
    return attachAndRead(databaseFile, -1);
}

void setForcedWrites(const std::string& databaseFile, bool on) {
    // The value read back in the same attachment shows whether the change took effect.
    if (attachAndRead(databaseFile, on ? 1 : 0) != on) {
        throw std::runtime_error("forced writes of " + databaseFile + " could not be changed");
    }
}

} // namespace testsupport
