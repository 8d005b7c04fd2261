#include "services/wx/TypingUndo.h"

#include <memory>
#include <vector>
#include <wx/textctrl.h>

namespace
{

bool gUndoing = false; // GUI thread only

struct TypingHistory
{
    std::vector<wxString> before; // the texts typed over, the newest last
    wxString shown;               // the text after the last change seen
    bool undoing = false;
    // The changes of one key press are one step (a key typed over a
    // selection removes it, then inserts).
    bool inKey = false;
    bool keyStepTaken = false;

    // Text changed without a change event (the program filled the field):
    // what was typed before is gone, and so is its undo.
    void catchUp(const wxTextCtrl& field)
    {
        const wxString now = field.GetValue();
        if (now != shown)
        {
            before.clear();
            shown = now;
        }
    }
};

} // namespace

void enableTypingUndo(wxTextCtrl& field)
{
    auto history = std::make_shared<TypingHistory>();
    history->shown = field.GetValue();
    wxTextCtrl* f = &field;
    field.Bind(wxEVT_TEXT,
               [history, f](wxCommandEvent& event)
               {
                   event.Skip(); // the window around the field hears of the change too
                   if (history->undoing)
                       return;
                   const wxString now = f->GetValue();
                   if (now == history->shown)
                       return;
                   if (!history->inKey || !history->keyStepTaken)
                       history->before.push_back(history->shown);
                   history->keyStepTaken = history->inKey;
                   history->shown = now;
               });
    field.Bind(wxEVT_KEY_DOWN,
               [history, f](wxKeyEvent& event)
               {
                   history->catchUp(*f);
                   if (event.GetKeyCode() != 'Z' || event.GetModifiers() != wxMOD_CONTROL)
                   {
                       // The field handles the key after this; the step
                       // closes once it has.
                       history->inKey = true;
                       history->keyStepTaken = false;
                       f->CallAfter(
                           [history]
                           {
                               history->inKey = false;
                               history->keyStepTaken = false;
                           });
                       event.Skip();
                       return;
                   }
                   if (history->before.empty())
                       return;
                   const wxString back = history->before.back();
                   history->before.pop_back();
                   history->shown = back;
                   // An edit like typing: the window hears of it.
                   history->undoing = true;
                   gUndoing = true;
                   f->SetValue(back);
                   gUndoing = false;
                   history->undoing = false;
                   f->SetInsertionPointEnd();
               });
    // A paste with the mouse comes without a key: the history catches up first.
    const auto catchUp = [history, f](wxMouseEvent& event)
    {
        history->catchUp(*f);
        event.Skip();
    };
    field.Bind(wxEVT_LEFT_DOWN, catchUp);
    field.Bind(wxEVT_MIDDLE_DOWN, catchUp);
    field.Bind(wxEVT_RIGHT_DOWN, catchUp);
}

bool typingUndoUnderway()
{
    return gUndoing;
}
