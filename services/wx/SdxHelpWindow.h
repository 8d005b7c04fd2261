// The context-help pane of the main frame: shows the help page of whatever
// the user points at (a module, pin or parameter: "Mods/" + help key + ".html"),
// or a short titled text. A page already shown is not loaded again. GUI thread only.
#pragma once

#include <string>
#include <wx/html/htmlwin.h>

class SdxHelpWindow : public wxHtmlWindow
{
  public:
    explicit SdxHelpWindow(wxWindow* parent);

    // Loads the page (relative to the installation's Help folder) unless it is the one shown.
    void ShowPage(const wxString& page);
    // Shows a bold centred title above a text, unless that is what is shown.
    // Both are shown as written (markup in them is not taken as HTML).
    void ShowTitledText(const wxString& title, const wxString& text);
    // An empty page; the next page or text is shown whatever it is.
    void Clear();

  private:
    wxString mLoadedPath; // the page file last loaded, or empty
    wxString mShownText;  // the titled text last shown, or empty
};
