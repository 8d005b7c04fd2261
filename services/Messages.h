// Message boxes, questions and help pages.
//
// Every message, question and help page goes through one replaceable
// MessageService: the workbench installs the wx HTML dialogs, the plug-in a
// window of its own or standard error, and tests a recorder that keeps
// (text, title) and answers from a script. The free functions below are
// what the rest of the system calls.
#pragma once

#include <string>

enum class MessageKind
{
    Message,  // showMessage: text and OK, modal
    Modeless, // showMessageModeless: text and OK, returns at once
    OkCancel, // askOkCancel
    Checkbox, // askWithCheckbox
    HtmlPage, // showHtmlPage: a complete page shown unchanged
    Help,     // showHelp: a page of the installation's Help folder
};

struct MessageRequest
{
    MessageKind kind = MessageKind::Message;
    std::string text; // plain text with "\n" breaks, a page, or a Help-relative path
    std::string title;
    std::string checkboxLabel; // Checkbox only
    bool centred = false;
    bool confirmMode = false; // Checkbox: OK enabled only while ticked
    bool hintMode = false;    // Checkbox: only OK is shown
};

class MessageService
{
  public:
    virtual ~MessageService() = default;
    // Shows the request; the answer is true for OK (and, for a check-box
    // question, a ticked box). Messages answer true once closed.
    virtual bool show(const MessageRequest& request) = 0;
};

// The service in use; never null (standard error until another is installed).
MessageService& messageService();
// Installs a service (not owned); null restores the standard-error service.
void setMessageService(MessageService* service);

// What the standard-error service does with a request: one line "[title]
// text" in plain text (HTML read back); the answer is true for messages and
// pages, false (Cancel) for questions. Services that cannot show a request
// pass it on here.
bool showOnStandardError(const MessageRequest& request);

void showMessage(const std::string& text, const std::string& title, bool centred = false);
void showMessageModeless(const std::string& text, const std::string& title, bool centred = false);
bool askOkCancel(const std::string& text, const std::string& title, bool centred = false);
bool askWithCheckbox(const std::string& text, const std::string& title, const std::string& checkboxLabel,
                     bool centred, bool confirmMode, bool hintMode);
void showHtmlPage(const std::string& page, const std::string& title);
void showHelp(const std::string& helpRelativePath, const std::string& title);
