// The workbench program. Until the workbench shell is built, it starts the
// services (settings, devices, message boxes) and says that the rest is to come.
#include "services/Preferences.h"
#include "services/ProcessRole.h"
#include "services/wx/SdxHelpWindow.h"
#include "services/wx/WxMessageService.h"

#include <wx/app.h>
#include <wx/frame.h>

namespace
{

class SonadrixApp : public wxApp
{
  public:
    bool OnInit() override
    {
        if (!wxApp::OnInit())
            return false;
        SetVendorName("Orbenic");
        SetAppName("Sonadrix 2");
        setProcessRole(ProcessRole::Workbench);
        setMessageService(&mMessages);
        readPreferences();

        auto* frame = new wxFrame(nullptr, wxID_ANY, "Sonadrix", wxDefaultPosition, wxSize(520, 240));
        auto* page = new SdxHelpWindow(frame);
        page->ShowTitledText("Sonadrix 2",
                             "The workbench shell is not built yet. The settings were read from "
                             "the machine settings file; close this window to quit.");
        frame->Show();
        return true;
    }

    int OnExit() override
    {
        setMessageService(nullptr);
        return wxApp::OnExit();
    }

  private:
    WxMessageService mMessages;
};

} // namespace

wxIMPLEMENT_APP(SonadrixApp);
