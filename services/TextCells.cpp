/*
 * TextCells keeps the shown text as cells, each a character tied to what it stands for. show and
 * showAs build the cells through a VisibleText form and writtenOutIn. edit and follow change them
 * through replace, which also records each change in mChanges and the removed cells in mHeld when
 * history is kept. settle reads bytes() back through the form and patches the one stretch that
 * differs, and undo replays the held cells in reverse order.
 */
#include "services/TextCells.h"

#include "services/VisibleText.h"

#include <algorithm>

namespace
{

// Encodes one code point in UTF-8 by range, for example U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Uses the same ranges as appendUtf8, so bytesBefore counts exactly the bytes that bytes() writes.
std::size_t utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The characters of a UTF-8 text (what VisibleText makes is); a byte that
// begins no character reads as U+FFFD.
std::u32string characters(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
    {
        const unsigned char b = static_cast<unsigned char>(text[at]);
        // The lead byte alone fixes the length. A continuation byte (0x80 to 0xBF) gives n = 0, so
        // it is never whole, becomes U+FFFD and moves on one byte; a lead byte cut off at the end,
        // such as a final 0xC3, does the same.
        const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        bool whole = n > 0 && at + n <= text.size();
        for (std::size_t k = 1; whole && k < n; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[at + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        out += whole ? c : U'\uFFFD';
        at += whole ? n : 1;
    }
    return out;
}

} // namespace

// Typed shows the raw bytes decoded as they are, with nothing written out.
std::u32string TextCells::showing(std::string_view raw) const
{
    switch (mForm)
    {
    case Form::Name:
        return characters(visibleName(raw));
    case Form::Text:
        return characters(visibleText(raw));
    case Form::Typed:
        break;
    }
    return characters(raw);
}

// Every character first stands for itself. Each piece the one reading finds then marks its cells:
// in "Tim\xE9", cells 3 to 6 get byte 0xE9, parts 0 to 3 and length 4, and a doubled backslash
// gives two cells of length 2 standing for one backslash.
std::vector<TextCells::Cell> TextCells::cellsShowing(std::u32string_view shown) const
{
    std::vector<Cell> cells;
    cells.reserve(shown.size());
    for (char32_t c : shown)
        cells.push_back({c, kItself, 0, 1});
    if (mForm == Form::Typed)
        return cells;
    for (const WrittenOut& piece : writtenOutIn(shown))
        for (std::size_t k = 0; k < piece.length; ++k)
        {
            Cell& cell = cells[piece.at + k];
            cell.byte = piece.byte;
            cell.part = static_cast<std::uint8_t>(k);
            cell.length = static_cast<std::uint8_t>(piece.length);
        }
    return cells;
}

void TextCells::show(std::string_view raw)
{
    showAs(showing(raw));
}

void TextCells::showAs(std::u32string_view shown)
{
    mCells = cellsShowing(shown);
    forgetHistory();
}

std::u32string TextCells::shown() const
{
    std::u32string out;
    out.reserve(mCells.size());
    for (const Cell& cell : mCells)
        out += cell.c;
    return out;
}

std::string TextCells::bytes() const
{
    std::string out;
    out.reserve(mCells.size());
    for (const Cell& cell : mCells)
    {
        // Only part 0 of a stretch writes its byte, so "\\" yields one backslash. A kNothing cell
        // writes nothing.
        if (cell.byte == kItself)
            appendUtf8(out, cell.c);
        else if (cell.byte >= 0 && cell.part == 0)
            out += static_cast<char>(cell.byte);
    }
    return out;
}

std::u32string TextCells::settledShown() const
{
    return showing(bytes());
}

std::size_t TextCells::bytesBefore(std::size_t at) const
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < at && i < mCells.size(); ++i)
    {
        const Cell& cell = mCells[i];
        n += cell.byte == kItself ? utf8Length(cell.c) : cell.byte >= 0 && cell.part == 0 ? 1 : 0;
    }
    return n;
}

// The Change is recorded before the cells change, because the cells taken away must be copied into
// mHeld while they are still there. The first change is always a step start, so undo always has a
// place to stop.
void TextCells::replace(std::size_t at, std::size_t removed, const std::vector<Cell>& cells, bool stepStart)
{
    if (mKeep)
    {
        mChanges.push_back({at, cells.size(), mHeld.size(), stepStart || mChanges.empty()});
        mHeld.insert(mHeld.end(), mCells.begin() + static_cast<std::ptrdiff_t>(at),
                     mCells.begin() + static_cast<std::ptrdiff_t>(at + removed));
    }
    // The overlapping part is overwritten in place; only the difference in length is erased or
    // inserted.
    const std::size_t common = std::min(removed, cells.size());
    std::copy_n(cells.begin(), common, mCells.begin() + static_cast<std::ptrdiff_t>(at));
    if (removed > common)
        mCells.erase(mCells.begin() + static_cast<std::ptrdiff_t>(at + common),
                     mCells.begin() + static_cast<std::ptrdiff_t>(at + removed));
    else
        mCells.insert(mCells.begin() + static_cast<std::ptrdiff_t>(at + common),
                      cells.begin() + static_cast<std::ptrdiff_t>(common), cells.end());
}

void TextCells::edit(std::size_t at, std::size_t removed, std::u32string_view typed)
{
    // Out-of-range positions are clamped to the end, and an edit that removes nothing and types
    // nothing records no change.
    at = std::min(at, mCells.size());
    removed = std::min(removed, mCells.size() - at);
    if (removed == 0 && typed.empty())
        return;
    // A written-out stretch cut into at either end is replaced whole: what
    // is left of it stands for itself from now on, but for the half left of
    // a doubled backslash, whose backslash went with the other half.
    std::size_t from = at, to = at + removed;
    // Widens the edit to whole stretches. For "Tim\xE9" with cell 5 removed, from = 5 - 2 = 3 and
    // to = 6 + 4 - 3 = 7, so the cells "\x" and "9" stay as plain characters.
    if (from < mCells.size() && mCells[from].part > 0)
        from -= mCells[from].part;
    if (to < mCells.size() && mCells[to].part > 0)
        to += mCells[to].length - mCells[to].part;
    const auto left = [&](Cell cell)
    {
        // A cell left over from a doubled backslash whose other half was removed keeps its
        // character but stands for no byte.
        cell.byte = cell.length == 2 && removed > 0 ? kNothing : kItself;
        cell.part = 0;
        cell.length = 1;
        return cell;
    };
    std::vector<Cell> cells;
    cells.reserve(typed.size() + (at - from) + (to - at - removed));
    for (std::size_t i = from; i < at; ++i)
        cells.push_back(left(mCells[i]));
    for (char32_t c : typed)
        cells.push_back({c, kItself, 0, 1});
    for (std::size_t i = at + removed; i < to; ++i)
        cells.push_back(left(mCells[i]));
    // The change starts a new step only when none is open. It stays open until beginStep, undo or
    // forgetHistory, so later edits join it.
    replace(from, to - from, cells, !mStepOpen);
    mStepOpen = true;
}

bool TextCells::follow(std::u32string_view now, std::size_t caret)
{
    const std::size_t oldSize = mCells.size(), newSize = now.size();
    std::size_t prefix = 0;
    while (prefix < oldSize && prefix < newSize && mCells[prefix].c == now[prefix])
        ++prefix;
    if (prefix == oldSize && prefix == newSize)
        return false;
    std::size_t suffix = 0;
    while (suffix < oldSize && suffix < newSize &&
           mCells[oldSize - 1 - suffix].c == now[newSize - 1 - suffix])
        ++suffix;
    // The one stretch replaced, as short as it can be; where repeated
    // characters leave a choice of place (from lowest to highest), the
    // caret says where it was.
    const std::size_t kept = std::min(prefix + suffix, std::min(oldSize, newSize));
    const std::size_t removed = oldSize - kept, inserted = newSize - kept;
    const std::size_t lowest = kept > suffix ? kept - suffix : 0, highest = std::min(prefix, kept);
    const auto possible = [&](std::size_t at) { return at >= lowest && at <= highest; };
    std::size_t at = highest;
    // The caret sits right after the inserted characters when something was typed or pasted there.
    if (inserted > 0 && caret >= inserted && possible(caret - inserted))
        at = caret - inserted; // after what was put in: typed, pasted
    else if (possible(caret))
        at = caret; // where something was taken out, or put in by the program
    else
    {
        // No caret to go by: a place that cuts no written-out stretch
        // (deleting one of two "\xE9" takes a whole one).
        const auto cuts = [&](std::size_t i)
        {
            const auto inside = [&](std::size_t k) { return k < oldSize && mCells[k].part > 0; };
            return inside(i) || (removed > 0 && inside(i + removed));
        };
        // Walks down from the highest place to the lowest one that cuts no stretch. If even the
        // lowest cuts one, the highest place is used.
        while (at > lowest && cuts(at))
            --at;
        if (cuts(at))
            at = highest;
    }
    // The inserted characters are taken from the new text at the chosen place.
    edit(at, removed, now.substr(at, inserted));
    return true;
}

bool TextCells::settle(std::size_t& caret)
{
    if (mForm == Form::Typed)
        return false;
    // The target is what the current bytes show when read afresh.
    const std::vector<Cell> target = cellsShowing(settledShown());
    const std::size_t oldSize = mCells.size(), newSize = target.size();
    std::size_t prefix = 0;
    // Whole cells are compared, so the same characters marked with a different byte or part also
    // count as a difference.
    while (prefix < oldSize && prefix < newSize && mCells[prefix] == target[prefix])
        ++prefix;
    if (prefix == oldSize && prefix == newSize)
        return false;
    std::size_t suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           mCells[oldSize - 1 - suffix] == target[newSize - 1 - suffix])
        ++suffix;
    const std::size_t removed = oldSize - prefix - suffix, inserted = newSize - prefix - suffix;
    // True only when characters differ. A difference in marking alone still replaces the cells but
    // reports no change.
    bool moved = removed != inserted;
    for (std::size_t k = 0; !moved && k < removed; ++k)
        moved = mCells[prefix + k].c != target[prefix + k].c;
    // The byte offset is taken before the cells change, so the caret can be placed again by bytes
    // afterwards.
    const std::size_t offset = bytesBefore(caret);
    // Part of the step that made it: undone with it. With nothing to take
    // back, there is nothing to keep.
    const bool keep = mKeep;
    // With stepStart false, the settle joins the last step, so undo takes it back together with
    // the edit that caused it.
    mKeep = mKeep && !mChanges.empty();
    replace(prefix, removed,
            std::vector<Cell>(target.begin() + static_cast<std::ptrdiff_t>(prefix),
                              target.begin() + static_cast<std::ptrdiff_t>(prefix + inserted)),
            false);
    mKeep = keep;
    // The caret after as many bytes as before, never inside a stretch.
    std::size_t bytes = 0, at = 0;
    for (; at < mCells.size(); ++at)
    {
        const Cell& cell = mCells[at];
        // Stops at the first cell that begins a character or stretch once the byte count reaches
        // the old offset, so the caret never lands inside "\xE9".
        if (cell.part == 0 && bytes >= offset)
            break;
        bytes += cell.byte == kItself ? utf8Length(cell.c) : cell.byte >= 0 && cell.part == 0 ? 1 : 0;
    }
    caret = at;
    return moved;
}

void TextCells::keepHistory(bool keep)
{
    mKeep = keep;
    if (!keep)
        forgetHistory();
}

// Changes are popped until one that starts a step. Each change's cells are the tail of mHeld from
// its held index on, because they were appended in order.
bool TextCells::undo(std::size_t& caret)
{
    if (mChanges.empty())
        return false;
    for (;;)
    {
        const Change change = mChanges.back();
        mChanges.pop_back();
        const std::vector<Cell> back(mHeld.begin() + static_cast<std::ptrdiff_t>(change.held), mHeld.end());
        mHeld.resize(change.held);
        const bool keep = mKeep;
        // History is switched off during the replay, so undoing records nothing.
        mKeep = false;
        replace(change.at, change.inserted, back, false);
        mKeep = keep;
        caret = change.at + back.size();
        if (change.stepStart || mChanges.empty())
            break;
    }
    // The next edit opens a new step instead of joining the undone one.
    mStepOpen = false;
    return true;
}

void TextCells::forgetHistory()
{
    mChanges.clear();
    mHeld.clear();
    mStepOpen = false;
}

std::size_t TextCells::steps() const
{
    // Counts one step for each change that starts a step.
    return static_cast<std::size_t>(
        std::count_if(mChanges.begin(), mChanges.end(), [](const Change& c) { return c.stepStart; }));
}
