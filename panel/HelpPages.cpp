// Help pages: the workbench's dialog or the user's browser.
#include "panel/HelpPages.h"

#include "services/Installation.h"
#include "services/Messages.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

// The process environment, handed to each opener so it runs with the same variables as this
// process.
extern char** environ;

namespace
{
HelpDialogPages gHelpDialogPages;
HelpPageService* gHelpPageService = nullptr;
} // namespace

HelpPageService& helpPageService()
{
    // With no service installed the static help dialog object answers, so callers never get null.
    return gHelpPageService ? *gHelpPageService : gHelpDialogPages;
}

void setHelpPageService(HelpPageService* service)
{
    gHelpPageService = service;
}

void openHelpPage(const std::string& helpRelativePath, const std::string& title)
{
    helpPageService().open(helpRelativePath, title);
}

void HelpDialogPages::open(const std::string& helpRelativePath, const std::string& title)
{
    showHelp(helpRelativePath, title);
}

BrowserHelpPages::BrowserHelpPages(std::string opener) : mOpener(std::move(opener)) {}

BrowserHelpPages::~BrowserHelpPages()
{
    reap(false);
}

// The title is ignored. Any "..", even inside a file name such as "a..b.html", is refused, and a
// refused name opens nothing and shows no message.
void BrowserHelpPages::open(const std::string& helpRelativePath, const std::string& /*title*/)
{
    // Pages never leave the Help folder.
    if (helpRelativePath.empty() || helpRelativePath.front() == '/' ||
        helpRelativePath.find("..") != std::string::npos)
        return;
    openFile(getHelpDir() + "/" + helpRelativePath);
}

bool BrowserHelpPages::openFile(const std::string& path)
{
    // Finished openers are collected before each start, so they don't pile up between calls.
    reap(false);
    std::vector<char*> argv;
    // Copies, because argv needs writable char pointers; they live until the spawn call returns.
    std::string program = mOpener;
    std::string argument = path;
    argv.push_back(program.data());
    argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting errno; on failure no pid is kept.
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return false;
    mChildren.push_back(pid);
    return true;
}

void BrowserHelpPages::waitAll()
{
    reap(true);
}

void BrowserHelpPages::reap(bool wait)
{
    std::erase_if(mChildren,
                  [wait](pid_t pid)
                  {
                      int status = 0;
                      pid_t r;
                      do
                          r = waitpid(pid, &status, wait ? 0 : WNOHANG);
                      while (r < 0 && errno == EINTR);
                      // With WNOHANG a result of 0 means still running and keeps the pid; any
                      // other result drops it. With wait true each call blocks until that opener
                      // ends.
                      return r != 0; // finished, or not ours any more
                  });
}
