// What a text field that shows a file's text stands for, apart from the
// toolkit that draws it: a parameter's or a preset's name, a graphic's file
// name, the effect's description. A file written by another program may
// hold bytes that are not UTF-8 there ("Tim" and the Latin-1 byte E9); the
// field shows them written out ("Tim\xE9"), as the messages and the panel
// do (VisibleText), and the designer edits what shows.
//
// Each character the field shows is a cell: one that stands for itself, or
// a part of a written-out stretch that stands for one byte ("\xE9", or a
// backslash of the text shown doubled). An edit replaces cells where the
// designer made it: the stretches left whole keep their bytes, and what was
// typed is taken as typed ("\xE9" typed is those four characters). A
// written-out byte the designer cuts into is plain text from then on; a
// doubled backslash loses its backslash when either half is deleted.
//
// What shows always reads back, by VisibleText's one reading, as the bytes
// kept: after an edit whose text would read otherwise (the four characters
// "\xE9" typed, a backslash typed before a written-out byte) the field shows
// the bytes again as VisibleText shows them (settle), the caret kept beside
// the same bytes.
//
// A field with Ctrl+Z keeps a record of each change: where, the cells it
// took away, how many it put in; nothing more, so what it holds grows with
// the edits, not with the text's length. A field without keeps nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TextCells
{
  public:
    // How the bytes show: as a name (visibleName: control characters
    // written out too), as a text of several lines (visibleText), or as
    // typed (a field of the designer's own text, a number: every character
    // stands for itself, nothing is written out).
    enum class Form
    {
        Name,
        Text,
        Typed
    };

    explicit TextCells(Form form = Form::Name) : mForm(form) {}

    Form form() const { return mForm; }

    // Starts over: the field shows these bytes as the form shows them;
    // nothing typed, no history.
    void show(std::string_view raw);
    // Starts over with the characters a field shows already, read as the
    // form reads them (written-out stretches stand for their bytes, except
    // as typed).
    void showAs(std::u32string_view shown);

    // The characters the field shows.
    std::u32string shown() const;
    std::size_t size() const { return mCells.size(); }
    // The bytes the field stands for: each written-out stretch its byte,
    // every other character in UTF-8.
    std::string bytes() const;
    // The bytes shown as the form shows them.
    std::u32string settledShown() const;

    // The field's characters [at, at + removed) replaced by typed ones.
    void edit(std::size_t at, std::size_t removed, std::u32string_view typed);
    // The field reads `now` after one change, its caret (the toolkit's
    // insertion point) at `caret`: the stretch that changed applied as an
    // edit. The caret tells where the change was made when the text alone
    // leaves a choice (a text pasted before a written-out byte that reads
    // the same): after what was put in, or where something was taken out.
    // False when the field reads as it showed.
    bool follow(std::u32string_view now, std::size_t caret);
    // Makes the field show the bytes as the form shows them, where it does
    // not; the caret (a place among the shown characters) stays beside the
    // same bytes. True when the shown characters changed.
    bool settle(std::size_t& caret);

    // Ctrl+Z: a history of the changes, kept from now on (or no more).
    void keepHistory(bool keep);
    // The next change begins a new step; the changes until then are one
    // (a key typed over a selection takes it away, then puts in).
    void beginStep() { mStepOpen = false; }
    // Takes back the last step; the caret goes where it was made. False
    // when there is none.
    bool undo(std::size_t& caret);
    // Nothing to take back from here on (the program put text in).
    void forgetHistory();
    // The cells the history holds (for the tests and the benchmark).
    std::size_t heldCells() const { return mHeld.size(); }
    std::size_t steps() const;

  private:
    // What a cell stands for beside its character.
    static constexpr std::int16_t kItself = -1;
    static constexpr std::int16_t kNothing = -2; // the half left of a deleted doubled backslash

    struct Cell
    {
        char32_t c;
        std::int16_t byte;   // kItself, kNothing, or the byte its stretch stands for
        std::uint8_t part;   // its place in its written-out stretch
        std::uint8_t length; // the stretch's length (1: a cell on its own)
        bool operator==(const Cell&) const = default;
    };
    // One change: the cells [at, at + inserted) replaced the cells held
    // from mHeld[held] on.
    struct Change
    {
        std::size_t at;
        std::size_t inserted;
        std::size_t held;
        bool stepStart;
    };

    std::vector<Cell> cellsShowing(std::u32string_view shown) const;
    std::u32string showing(std::string_view raw) const;
    // Replaces the cells [at, at + removed) by these, kept in the history.
    void replace(std::size_t at, std::size_t removed, const std::vector<Cell>& cells, bool stepStart);
    std::size_t bytesBefore(std::size_t at) const;

    Form mForm;
    std::vector<Cell> mCells;
    bool mKeep = false;
    bool mStepOpen = false;
    std::vector<Change> mChanges;
    std::vector<Cell> mHeld; // the cells the changes took away, in order
};
