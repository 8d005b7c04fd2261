// The two questions the property dialogs ask outside the HTML message boxes:
// which file to open (the toolkit's file-open dialog) and a Yes/No question
// with No as the default (the toolkit's message dialog). Both go through one
// replaceable service, so that tests can script the designer's answers.
//
// GUI thread only.
#pragma once

#include <string>

class wxWindow;

class DialogPrompts
{
  public:
    virtual ~DialogPrompts() = default;
    // A file-open dialog over parent, starting in folder, showing wildcard
    // ("Graphics (*.bmp;*.png)|*.bmp;*.png"); the chosen file must exist.
    // True with the chosen full path; false when cancelled.
    virtual bool chooseFileToOpen(wxWindow* parent, const std::string& message, const std::string& folder,
                                  const std::string& wildcard, std::string& chosenPath) = 0;
    // A question with Yes and No, No being the default; true on Yes.
    virtual bool askYesNo(wxWindow* parent, const std::string& text, const std::string& title) = 0;
};

// The service in use: the toolkit's dialogs unless another is installed.
DialogPrompts& dialogPrompts();
// Installs a service (not owned); null restores the toolkit's dialogs.
void setDialogPrompts(DialogPrompts* prompts);
