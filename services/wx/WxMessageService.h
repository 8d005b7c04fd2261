// The workbench's message service: every message, question and help page as
// one of the HTML dialogs (SdxDialogs.h). Installed by the workbench at start-up
// with setMessageService.
#pragma once

#include "services/Messages.h"

class WxMessageService final : public MessageService
{
  public:
    bool show(const MessageRequest& request) override;
};
