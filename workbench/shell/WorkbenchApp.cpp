#include "workbench/shell/WorkbenchApp.h"

#include "audio/AudioHandler.h"
#include "modules/ModuleLibraries.h"
#include "services/ConfigStore.h"
#include "services/Preferences.h"
#include "services/ProcessRole.h"
#include "services/SettingsStore.h"
#include "workbench/dialogs/PluginManagerDialog.h"
#include "workbench/dialogs/PreferencesDialog.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/MainFrame.h"
#include "workbench/shell/ShellPrompts.h"
#include "workbench/shell/SoundLoadWindow.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/sysopt.h>

CMainFrame* startWorkbench()
{
    wxTheApp->SetVendorName("Orbenic");
    wxTheApp->SetAppName("Sonadrix 2");
    setProcessRole(ProcessRole::Workbench);
    // The configuration store, recording the default of every missing key it is asked for.
    configStore().SetRecordDefaults(true);

    registerAllModules();
    // Reading and writing the settings reach the audio host and the MIDI input.
    installAudioMidiDeviceHooks();
    AudioHandler::setSoundFileChooser(
        [](wxWindow* parent, const std::string& message, const std::string& folder,
           const std::string& wildcard, std::string& chosen)
        { return shellPrompts().chooseOpenFile(parent, message, folder, wildcard, chosen); });
    // A sound file that takes a while to load shows its progress, with Cancel.
    AudioHandler::instance()->setSoundLoadProgress(soundLoadWindows());
    readPreferences();
    // What the Preferences dialog changes at once: the line style of every
    // canvas (as the user moves the controls, and back on Cancel) and the toolbar.
    setPreferencesWorkbenchHooks({redrawAllCanvases, []
                                  {
                                      if (gMainFrame)
                                          gMainFrame->BuildToolBar();
                                  }});

    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) // once per process
        wxInitAllImageHandlers();
    wxSystemOptions::SetOption("msw.remap", 0);
    // The main timer sets the menus' and the toolbar's states itself and no
    // window handles update-UI events: the toolkit sends none after each
    // event (the toolbar alone would get one per tool twenty times a second).
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);

    auto* frame = new CMainFrame(nullptr, wxID_ANY, "Sonadrix", wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN);
    gMainFrame = frame;
    wxTheApp->SetTopWindow(frame);
    return frame;
}

bool MyApp::OnInit()
{
    setMessageService(&mMessages);
    // The program's own dialogs (tests plug in recorders instead).
    shellPrompts().runPreferences = [](wxWindow* parent)
    {
        CPreferencesDlg dialog(parent, _("Preferences"));
        dialog.ShowModal();
    };
    shellPrompts().runPluginManager = [](wxWindow* parent)
    {
        CPluginDlg dialog(parent);
        dialog.ShowModal();
    };
    // An installed program reads the data installed with it, wherever the
    // installation was moved; one run from the build tree reads the build's.
    if (const std::string data = dataFolderBesideProgram(); !data.empty())
        setBuiltInInstallDir(data);
    startWorkbench();
    return true;
}

int MyApp::OnExit()
{
    setMessageService(nullptr);
    return wxApp::OnExit();
}
