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
// characters "\xE9" typed are those four characters. A written-out byte the
// designer cuts into (one of its characters deleted) is plain text from
// then on. A text that is UTF-8 shows and comes back as it is.
//
// The field is followed change by change (its text events), so it is
// attached in place and never copied. GUI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include <wx/string.h>

class wxTextCtrl;
class wxCommandEvent;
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

    RawTextField() = default;
    RawTextField(const RawTextField&) = delete;
    RawTextField& operator=(const RawTextField&) = delete;
    ~RawTextField();

    // Follows the field from now on (null: none); the field is left as it is.
    void attach(wxTextCtrl* field, Lines lines = Lines::One);

    // Fills the field with the text as it shows, sending no change event.
    void show(const std::string& raw);
    // The text to keep: the bytes last shown while the field is untouched,
    // else the parts left as shown as the bytes they stand for and what was
    // typed in UTF-8.
    std::string text() const;

    wxTextCtrl* field() const { return mField; }

  private:
    // One character the field shows, and the written-out piece it belongs
    // to ("\xE9" the byte E9, "\\" one backslash); kPlain: itself.
    struct Cell
    {
        wchar_t c;
        int piece;
    };
    static constexpr int kPlain = -1;

    void onText(wxCommandEvent& event);
    void onDestroy(wxWindowDestroyEvent& event);
    void detach();
    // The bytes the field stands for are these, nothing typed yet.
    void startOver(const std::string& raw);
    // Takes in what the field reads now: the one stretch changed since the
    // last look becomes typed text.
    void follow() const;

    wxTextCtrl* mField = nullptr;
    Lines mLines = Lines::One;
    std::string mRaw;
    mutable bool mTouched = false;
    mutable std::vector<Cell> mCells;
    mutable std::vector<std::vector<Cell>> mBefore; // the cells before each change, for Ctrl+Z
    mutable std::vector<std::string> mPieces;       // the bytes each written-out piece stands for
};

// A name from a file as a list, a choice or a label shows it (visibleName).
wxString shownName(std::string_view name);
