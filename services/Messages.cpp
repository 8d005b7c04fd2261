/*
 * Sends every message, question and page through one global MessageService pointer. The pointer
 * starts at a file-local standard-error service, and setMessageService swaps it. Each free
 * function fills a MessageRequest and calls the service; the show functions drop the answer and
 * the ask functions return it. showOnStandardError prints a single line and answers true for the
 * four kinds that ask nothing.
 */
#include "services/Messages.h"

#include "services/HtmlPage.h"

#include <cstdio>

namespace
{

// Without a display there is nobody to ask: messages go to standard error,
// in plain text (message texts are HTML), and questions answer "Cancel".
class StderrMessageService final : public MessageService
{
  public:
    bool show(const MessageRequest& r) override { return showOnStandardError(r); }
};

StderrMessageService gStderrService;
// Stays non-null because setMessageService puts the standard-error service back when given null,
// so messageService dereferences it without a check.
MessageService* gService = &gStderrService;

bool send(MessageKind kind, const std::string& text, const std::string& title, bool centred)
{
    MessageRequest r;
    r.kind = kind;
    r.text = text;
    r.title = title;
    r.centred = centred;
    return gService->show(r);
}

} // namespace

bool showOnStandardError(const MessageRequest& r)
{
    // A Help request carries a path rather than HTML, so it prints unchanged; the title is
    // converted for every kind.
    const std::string text = r.kind == MessageKind::Help ? r.text : htmlToPlainText(r.text);
    std::fprintf(stderr, "[%s] %s\n", htmlToPlainText(r.title).c_str(), text.c_str());
    return r.kind == MessageKind::Message || r.kind == MessageKind::Modeless ||
           r.kind == MessageKind::HtmlPage || r.kind == MessageKind::Help;
}

MessageService& messageService()
{
    return *gService;
}

void setMessageService(MessageService* service)
{
    gService = service ? service : &gStderrService;
}

void showMessage(const std::string& text, const std::string& title, bool centred)
{
    send(MessageKind::Message, text, title, centred);
}

void showMessageModeless(const std::string& text, const std::string& title, bool centred)
{
    send(MessageKind::Modeless, text, title, centred);
}

bool askOkCancel(const std::string& text, const std::string& title, bool centred)
{
    return send(MessageKind::OkCancel, text, title, centred);
}

bool askWithCheckbox(const std::string& text, const std::string& title, const std::string& checkboxLabel,
                     bool centred, bool confirmMode, bool hintMode)
{
    // The request is built here rather than through send because send has no parameters for the
    // check-box label or its two modes.
    MessageRequest r;
    r.kind = MessageKind::Checkbox;
    r.text = text;
    r.title = title;
    r.checkboxLabel = checkboxLabel;
    r.centred = centred;
    r.confirmMode = confirmMode;
    r.hintMode = hintMode;
    return gService->show(r);
}

void showHtmlPage(const std::string& page, const std::string& title)
{
    send(MessageKind::HtmlPage, page, title, false);
}

void showHelp(const std::string& helpRelativePath, const std::string& title)
{
    send(MessageKind::Help, helpRelativePath, title, false);
}
