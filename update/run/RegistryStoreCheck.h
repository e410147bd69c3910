#pragma once

// The registry store checked when a program starts. A store file that cannot be read or is
// malformed is refused by every registry operation, which then reads as a missing key or value;
// a program that went on would run as if the store were empty (no install folders, no saved
// connection), so it reports the store and stops instead.

#include "platform/registry/Registry.h"
#include "update/run/Host.h"

#include <string>
#include <vector>

namespace update::run {

// Why the stores of the roots cannot be used, one line for each refused root, or the empty text
// when every one can (a missing store file is an empty store).
std::string refusedRegistryStores(const std::vector<platform::registry::Root>& roots = {
                                      platform::registry::Root::LocalMachine,
                                      platform::registry::Root::CurrentUser});

// What the update program tells when it cannot start for a refused store: a first line that it
// stops, then refusedRegistryStores(); the empty text when both stores can be used.
std::string refusedRegistryStoreMessage();

// Called by the update program when it starts, before anything reads the registry: when the
// store of either root is refused, shows why in an error box without an owner and returns
// false, and the program ends; true when both stores can be used.
bool reportRefusedRegistryStore(Host& host);

} // namespace update::run
