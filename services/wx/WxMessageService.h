// The workbench's message service: every message, question and help page as
// one of the HTML dialogs (SdxDialogs.h). Installed by the workbench at start-up
// with setMessageService.
#pragma once

#include "services/Messages.h"

#include <string>
#include <wx/string.h>

class WxMessageService final : public MessageService
{
  public:
    bool show(const MessageRequest& request) override;
};

// A message's text or title as the boxes show it: bytes that are not UTF-8
// are written out (visibleUtf8), so that no text shows as an empty box.
wxString messageString(const std::string& text);
