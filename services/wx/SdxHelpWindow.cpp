/*
 * Keeps the help pane from loading again what it already shows: ShowPage and ShowTitledText each
 * remember what they last put in, and each clears the other's record, so Clear forgets both.
 */
#include "services/wx/SdxHelpWindow.h"

#include "services/HtmlPage.h"
#include "services/Installation.h"

#include <wx/filename.h>

SdxHelpWindow::SdxHelpWindow(wxWindow* parent)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO, "htmlWindow")
{
}

void SdxHelpWindow::ShowPage(const wxString& page)
{
    wxString path = wxString::FromUTF8(getHelpDir()) + "/" + page;
    if (path == mLoadedPath)
        return;
    LoadFile(wxFileName(path));
    mLoadedPath = path;
    // The pane no longer holds the titled text, so asking for that same text after this page sets
    // it again instead of returning early.
    mShownText.clear();
}

void SdxHelpWindow::ShowTitledText(const wxString& title, const wxString& text)
{
    wxString page = "<b><center><font size=\"3\">" + wxString::FromUTF8(escapeHtml(title.utf8_string())) +
                    "</font></b></center><p><font size=\"2\">" +
                    wxString::FromUTF8(escapeHtml(text.utf8_string())) + "</font>";
    if (page == mShownText)
        return;
    SetPage(page);
    mShownText = page;
    mLoadedPath.clear();
}

void SdxHelpWindow::Clear()
{
    SetPage(wxEmptyString);
    mLoadedPath.clear();
    mShownText.clear();
}
