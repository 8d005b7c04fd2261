#include "services/ProcessRole.h"

#include "services/Messages.h"

#include <atomic>
#include <cstdlib>

namespace
{
std::atomic<ProcessRole> gRole{ProcessRole::Workbench};
std::atomic<bool> gInstallationBroken{false};
} // namespace

void setProcessRole(ProcessRole role)
{
    gRole.store(role);
}

ProcessRole processRole()
{
    return gRole.load();
}

void stopOnFatal(const std::string& text, const std::string& title, bool centred)
{
    showMessage(text, title, centred);
    if (processRole() == ProcessRole::Workbench)
        std::exit(1); // nothing is saved first: the message box was modal, the user has seen why
    gInstallationBroken.store(true);
}

bool installationBroken()
{
    return gInstallationBroken.load();
}

void clearInstallationBroken()
{
    gInstallationBroken.store(false);
}
