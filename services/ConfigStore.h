// The configuration store: the recent-effects list and the records of
// published effects, shared by the workbench and every published plug-in.
//
// A wxFileConfig of vendor "Orbenic", application "Sonadrix 2": the user's
// file $XDG_CONFIG_HOME/Orbenic/Sonadrix 2/config.ini for writes, the
// machine's /etc/xdg/Orbenic/Sonadrix 2/config.ini read where the user's file
// has no value. In the workbench a read with a default records that default;
// the plug-in only reads (a stale copy written back from a host would erase
// records the workbench made meanwhile). GUI thread (plug-in: the loading thread).
#pragma once

#include <string>

class wxFileConfig;

// The process's store, created on first use; made again when XDG_CONFIG_HOME
// has moved since (tests move it).
wxFileConfig& configStore();
// Frees the store without writing it (a plug-in copy being unloaded, while
// the toolkit still runs); the next configStore() opens it again.
void closeConfigStore();
// Writes the store's changes to its file at once (the workbench, after each change).
bool flushConfigStore();

// Why the user's file cannot be saved, and where (e.g. "line 4 is not text
// (its bytes are not UTF-8)"); empty when it can.
std::string configStoreProblem();

// The user's and the machine's file of the store.
std::string configStoreLocalFile();
std::string configStoreGlobalFile();
