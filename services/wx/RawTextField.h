// A text from an effect file in a field the designer may edit: a parameter's
// or a pin's name, a preset's name, a graphic's file name, the effect's
// description. A file written by another program may hold bytes that are
// not UTF-8 there ("Tim" and the Latin-1 byte E9); the toolkit takes such a
// text for no text at all, so the field would show nothing, and taking the
// empty field back would rename the parameter to "" and lose the presets
// that find it by its name. Here the field shows the text as the messages
// and the panel show it, its other bytes written out ("Tim\xE9", a
// backslash of the text itself doubled where it would read as one), and
// gives back the very bytes it was filled with for as long as the designer
// leaves it as shown. Edited, the field keeps the bytes of every part the
// designer left as shown and takes what was typed as typed: "Mix \xE9\x96"
// with " X" appended is "Mix " and the bytes E9 96 and " X"; the four
// characters "\xE9" typed are those four characters, and show as
// "\\xE9" once typed. What the field shows always reads back as what it
// gives (TextCells, which holds what the field stands for).
//
// The field is followed change by change (its text events), each change
// where the toolkit made it (its insertion point after the change), so it
// is attached in place and never copied. GUI thread only.
#pragma once

#include "services/TextCells.h"

#include <memory>
#include <string>
#include <string_view>
#include <wx/string.h>

class wxTextCtrl;
class wxCommandEvent;
class wxKeyEvent;
class wxMouseEvent;
class wxWindowDestroyEvent;

class RawTextField
{
  public:
    // A name shows on one line (visibleName: control characters written out
    // too); a text of several lines keeps its line breaks (visibleText).
    enum class Lines
    {
        One,
        Many
    };
    // Ctrl+Z in the field takes back the typing one key at a time, down to
    // what the program last put in (GTK 3's text fields keep no undo of
    // their own, and the workbench's windows pass every other Ctrl+Z on to
    // the effect's Undo); a field without keeps no history at all.
    enum class Undo
    {
        None,
        Keys
    };

    RawTextField() = default;
    RawTextField(const RawTextField&) = delete;
    RawTextField& operator=(const RawTextField&) = delete;
    ~RawTextField();

    // Follows the field from now on (null: none); what it holds is its text
    // until it is filled.
    void attach(wxTextCtrl* field, Lines lines = Lines::One, Undo undo = Undo::None);

    // Fills the field with the text as it shows, sending no change event.
    void show(const std::string& raw);
    // The text to keep: the bytes last shown while the field is untouched,
    // else the parts left as shown as the bytes they stand for and what was
    // typed in UTF-8.
    std::string text() const;

    wxTextCtrl* field() const { return mField; }
    // What the field stands for (the tests and the benchmark read its history).
    const TextCells& cells() const { return mCells; }

  private:
    friend void enableTypingUndo(wxTextCtrl& field);

    void attachAs(wxTextCtrl* field, TextCells::Form form, Undo undo);
    void onText(wxCommandEvent& event);
    void onKey(wxKeyEvent& event);
    void onMouse(wxMouseEvent& event);
    void onDestroy(wxWindowDestroyEvent& event);
    void detach();
    // Takes in a change the program made without an event (a dialog filling
    // the field again); true when there was one.
    bool catchUp() const;
    // Shows the cells again where they would read back otherwise than they
    // stand for, soon: the toolkit is still making the change.
    void settleSoon();
    void settle();
    // Puts what the cells show into the field, the caret there, without a
    // change event (`tell`: with one, for the window around).
    void showCells(std::size_t caret, bool tell);

    wxTextCtrl* mField = nullptr;
    Undo mUndo = Undo::None;
    std::string mRaw;
    mutable bool mTouched = false;
    mutable TextCells mCells;
    bool mInKey = false;                   // a key is being handled: its changes are one step
    bool mShowing = false;                 // the field is being given the cells' text
    bool mSettling = false;                // a settle is on its way
    std::shared_ptr<RawTextField*> mAlive; // calls queued on the field look here first
};

// A name from a file as a list, a choice or a label shows it (visibleName).
wxString shownName(std::string_view name);
