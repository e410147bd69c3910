#pragma once

// The engine's part of the main window's life: creation (the command-line switch), closing
// (the saved registry connection goes back, the connections close) and destruction.

#include "update/run/RunContext.h"

#include <array>
#include <string>
#include <vector>

namespace update::run {

// The items of cbDBType, in this order.
inline constexpr std::array<const char*, 3> kDatabaseTypeList = {"FIREBIRD", "MSSQL", "ORACLE"};

// What the command line gives the window and the headless update alike.
struct StartOptions {
    // The switch LOGCHECKERROR (or --log-check-errors).
    bool logCheckErrors = false;
    // The release folder that holds updcfg.xml and its files (<CURDIR>); empty: the program's
    // own folder.
    std::string packageFolder;
};

// True when one of the arguments, with a to z made upper case, is "LOGCHECKERROR".
bool hasLogCheckErrorsSwitch(const std::vector<std::string>& arguments);

// Window creation: LogCheckErrors from the arguments (the program's name not among them),
// ConnectionSaved false.
void FormCreate(RunContext& context, const std::vector<std::string>& arguments);

// Every request to close the window (closing is always allowed): when the login has replaced
// the product's connection in the registry, the values found before go back (ConnectionString
// with WriteRegBinary, TypeSQLServer with WriteRegString); then the three engine connections
// close (restoreSavedConnection, then the connections).
void FormCloseQuery(RunContext& context);

// Window destruction: releases ConfigDocument.
void FormDestroy(RunContext& context);

} // namespace update::run
