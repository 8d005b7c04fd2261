/*
 * Turns each message request into one of the HTML dialogs, chosen by its kind, and reports the
 * designer's answer. Plain text is first built into a page (buildMessagePage), and every title and
 * text passes through messageString so that bytes that are not UTF-8 still show.
 */
#include "services/wx/WxMessageService.h"

#include "services/HtmlPage.h"
#include "services/Installation.h"
#include "services/VisibleText.h"
#include "services/wx/SdxDialogs.h"

#include <wx/html/htmlwin.h>

wxString messageString(const std::string& text)
{
    return wxString::FromUTF8(visibleUtf8(text));
}

namespace
{

void showModeless(const MessageRequest& r)
{
    // Lives until the process ends; OK and the close box only hide it.
    auto* dialog = new SdxHelpDialog(messageString(r.title));
    dialog->setPage(messageString(buildMessagePage(r.text, r.centred)));
    dialog->Show();
}

} // namespace

// Returns true once a page is shown; a question returns true only if it closed with OK, and a
// checkbox question only if it closed with OK and the box ticked. A kind the switch does not
// handle gives false.
bool WxMessageService::show(const MessageRequest& r)
{
    switch (r.kind)
    {
    case MessageKind::Message:
    case MessageKind::HtmlPage:
    {
        SdxHelpDialog dialog(messageString(r.title));
        dialog.setPage(
            messageString(r.kind == MessageKind::HtmlPage ? r.text : buildMessagePage(r.text, r.centred)));
        dialog.ShowModal();
        return true;
    }
    case MessageKind::Modeless:
        showModeless(r);
        return true;
    case MessageKind::OkCancel:
    {
        SdxOKandCancelDialog dialog(messageString(r.title));
        dialog.setPage(messageString(buildMessagePage(r.text, r.centred)));
        return dialog.ShowModal() == kSdxResultOk;
    }
    case MessageKind::Checkbox:
    {
        SdxHelpCheckboxDialog dialog(messageString(r.title));
        dialog.setPage(messageString(buildMessagePage(r.text, r.centred, true)));
        dialog.setCheckboxLabel(messageString(r.checkboxLabel));
        if (r.hintMode)
            dialog.setHintMode();
        return dialog.ShowModal() == kSdxResultOk && dialog.isTicked();
    }
    case MessageKind::Help:
    {
        // For Help, r.text is the name of a file under the help directory, not the page's text.
        std::string path = getHelpDir() + "/" + r.text;
        SdxHelpDialog dialog(messageString(r.title));
        dialog.loadPage(wxString::FromUTF8(path));
        dialog.ShowModal();
        return true;
    }
    }
    return false;
}
