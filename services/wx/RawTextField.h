// A text from an effect file in a field the designer may edit: a parameter's
// or a pin's name, a preset's name, a graphic's file name, the effect's
// description. A file written by another program may hold bytes that are
// not UTF-8 there ("Tim" and the Latin-1 byte E9); the toolkit takes such a
// text for no text at all, so the field would show nothing, and taking the
// empty field back would rename the parameter to "" and lose the presets
// that find it by its name. Here the field shows the text as the messages
// and the panel show it, its other bytes written out ("Tim\xE9"), and gives
// back the very bytes it was filled with for as long as the designer leaves
// it as shown; once the designer changes it, what the field reads (UTF-8)
// is taken. A text that is UTF-8 shows and comes back as it is.
//
// GUI thread only.
#pragma once

#include <string>
#include <string_view>
#include <wx/string.h>

class wxTextCtrl;

class RawTextField
{
  public:
    // A name shows on one line (visibleName: control characters written out
    // too); a text of several lines keeps its line breaks (visibleUtf8).
    enum class Lines
    {
        One,
        Many
    };

    explicit RawTextField(wxTextCtrl* field = nullptr, Lines lines = Lines::One);

    // Fills the field with the text as it shows, sending no change event.
    void show(const std::string& raw);
    // The text to keep: the bytes last shown while the field still reads as
    // it was filled, else what it reads now, in UTF-8.
    std::string text() const;
    // The field reads otherwise than it was filled.
    bool edited() const;

    wxTextCtrl* field() const { return mField; }

  private:
    wxTextCtrl* mField;
    Lines mLines;
    std::string mRaw;
    wxString mShown; // what the field read right after it was filled
};

// A name from a file as a list, a choice or a label shows it (visibleName).
wxString shownName(std::string_view name);
