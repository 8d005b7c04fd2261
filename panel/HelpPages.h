// Help pages of the installation's Help folder, opened from the front panel.
// The workbench shows them in its own help dialog (showHelp); the plug-in,
// which must not open windows of a GUI toolkit inside a host, hands them to
// the user's browser. Tests install a recorder.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class HelpPageService
{
  public:
    virtual ~HelpPageService() = default;
    // Shows the page (a path relative to the Help folder, such as
    // "Messages/about.html") under the title.
    virtual void open(const std::string& helpRelativePath, const std::string& title) = 0;
};

// The service in use; never null (the workbench's help dialog until another
// is installed).
HelpPageService& helpPageService();
// Installs a service (not owned); null restores the help dialog.
void setHelpPageService(HelpPageService* service);
// Opens a help page through the service in use.
void openHelpPage(const std::string& helpRelativePath, const std::string& title);

// The workbench's way: the modal help dialog of the message service.
class HelpDialogPages final : public HelpPageService
{
  public:
    void open(const std::string& helpRelativePath, const std::string& title) override;
};

// The plug-in's way: the page's file is given to an opener program
// ("xdg-open") as one argument, started directly (never through a shell, so
// nothing in a path is taken as a command). The opener is not waited for;
// finished openers are collected on the next call and at destruction.
class BrowserHelpPages final : public HelpPageService
{
  public:
    explicit BrowserHelpPages(std::string opener = "xdg-open");
    ~BrowserHelpPages() override;
    BrowserHelpPages(const BrowserHelpPages&) = delete;
    BrowserHelpPages& operator=(const BrowserHelpPages&) = delete;

    void open(const std::string& helpRelativePath, const std::string& title) override;
    // Starts the opener with the file as its only argument; false when it
    // could not be started. A name with a "/" is a path, else PATH is searched.
    bool openFile(const std::string& path);
    // Waits for every opener started so far (tests, shut-down).
    void waitAll();

  private:
    void reap(bool wait);
    std::string mOpener;
    std::vector<pid_t> mChildren;
};
