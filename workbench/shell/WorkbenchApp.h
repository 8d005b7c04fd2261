// The workbench application: prepares the configuration store and the
// settings, then creates the main frame. It reads no command-line options.
#pragma once
#include "services/wx/WxMessageService.h"

#include <wx/app.h>

class CMainFrame;

// Start-up after the toolkit is running and a message service is installed:
// names, configuration store, settings, image handlers, the main frame
// (shown, stored in gMainFrame). Answers the frame.
CMainFrame* startWorkbench();

class MyApp : public wxApp
{
  public:
    bool OnInit() override;
    int OnExit() override;

  private:
    WxMessageService mMessages;
};

wxDECLARE_APP(MyApp);
