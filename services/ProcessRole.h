// Which program this process is, and how it stops on a broken installation.
//
// The workbench ends itself (exit code 1) once it has shown a "Fatal Error"
// message: without its installation there is nothing useful it can do. The
// plug-in lives inside a host's process and must never end it: there a fatal
// check marks the installation as broken, and the plug-in stops loading its
// effect instead. The plug-in library sets its role once, when it starts,
// before it reads any setting.
#pragma once

#include <string>

enum class ProcessRole
{
    Workbench, // fatal checks end the process with exit code 1; writes the configuration store
    Plugin,    // fatal checks only mark the installation broken; the configuration store is read-only
};

void setProcessRole(ProcessRole role);
ProcessRole processRole();

// Shows text in a modal message box with title and, in the workbench, ends the
// process with exit code 1. In the plug-in it marks the installation broken
// and returns.
void stopOnFatal(const std::string& text, const std::string& title, bool centred = true);

// True once a fatal check failed in the plug-in: the effect must not be loaded.
bool installationBroken();
// Forgets an earlier failure (the installation may have been repaired, or a test starts afresh).
void clearInstallationBroken();
