#include "services/wx/WxMessageService.h"

#include "services/HtmlPage.h"
#include "services/Installation.h"
#include "services/wx/SdxDialogs.h"

#include <wx/html/htmlwin.h>

namespace
{

wxString fromUtf8(const std::string& s)
{
    return wxString::FromUTF8(s);
}

void showModeless(const MessageRequest& r)
{
    // Lives until the process ends; OK and the close box only hide it.
    auto* dialog = new SdxHelpDialog(fromUtf8(r.title));
    dialog->setPage(fromUtf8(buildMessagePage(r.text, r.centred)));
    dialog->Show();
}

} // namespace

bool WxMessageService::show(const MessageRequest& r)
{
    switch (r.kind)
    {
    case MessageKind::Message:
    case MessageKind::HtmlPage:
    {
        SdxHelpDialog dialog(fromUtf8(r.title));
        dialog.setPage(
            fromUtf8(r.kind == MessageKind::HtmlPage ? r.text : buildMessagePage(r.text, r.centred)));
        dialog.ShowModal();
        return true;
    }
    case MessageKind::Modeless:
        showModeless(r);
        return true;
    case MessageKind::OkCancel:
    {
        SdxOKandCancelDialog dialog(fromUtf8(r.title));
        dialog.setPage(fromUtf8(buildMessagePage(r.text, r.centred)));
        return dialog.ShowModal() == kSdxResultOk;
    }
    case MessageKind::Checkbox:
    {
        SdxHelpCheckboxDialog dialog(fromUtf8(r.title));
        dialog.setPage(fromUtf8(buildMessagePage(r.text, r.centred, true)));
        dialog.setCheckboxLabel(fromUtf8(r.checkboxLabel));
        if (r.hintMode)
            dialog.setHintMode();
        return dialog.ShowModal() == kSdxResultOk && dialog.isTicked();
    }
    case MessageKind::Help:
    {
        std::string path = getHelpDir() + "/" + r.text;
        SdxHelpDialog dialog(fromUtf8(r.title));
        dialog.loadPage(fromUtf8(path));
        dialog.ShowModal();
        return true;
    }
    }
    return false;
}
