#include "services/wx/RawTextField.h"

#include "services/VisibleText.h"
#include "services/wx/TypingUndo.h"

#include <algorithm>
#include <wx/textctrl.h>

namespace
{

bool hexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

int hexValue(wchar_t c)
{
    return c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10;
}

} // namespace

RawTextField::~RawTextField()
{
    detach();
}

void RawTextField::detach()
{
    if (!mField)
        return;
    mField->Unbind(wxEVT_TEXT, &RawTextField::onText, this);
    mField->Unbind(wxEVT_DESTROY, &RawTextField::onDestroy, this);
    mField = nullptr;
}

void RawTextField::attach(wxTextCtrl* field, Lines lines)
{
    detach();
    mField = field;
    mLines = lines;
    startOver({});
    if (!mField)
        return;
    mField->Bind(wxEVT_TEXT, &RawTextField::onText, this);
    mField->Bind(wxEVT_DESTROY, &RawTextField::onDestroy, this);
    // What the field holds already is its text until it is filled.
    follow();
    mTouched = false;
    mRaw = mField->GetValue().utf8_string();
}

void RawTextField::onText(wxCommandEvent& event)
{
    event.Skip(); // the window around the field hears of the change too
    follow();
}

void RawTextField::onDestroy(wxWindowDestroyEvent& event)
{
    event.Skip();
    if (event.GetEventObject() == mField)
        mField = nullptr; // its handlers go with it
}

void RawTextField::startOver(const std::string& raw)
{
    mRaw = raw;
    mTouched = false;
    mCells.clear();
    mBefore.clear();
    mPieces.clear();
}

void RawTextField::show(const std::string& raw)
{
    startOver(raw);
    if (!mField)
        return;
    mField->ChangeValue(wxString::FromUTF8(mLines == Lines::Many ? visibleText(raw) : visibleName(raw)));
    // Read back as the toolkit keeps it (a field may store a line end
    // otherwise than it was given), in the pieces it shows: a run of
    // backslashes before "x" and two hexadecimal digits holds one backslash
    // a pair, and an odd one left begins a written-out byte; every other
    // character stands for itself.
    const std::wstring shown = mField->GetValue().ToStdWstring();
    for (std::size_t at = 0; at < shown.size();)
    {
        std::size_t run = 0;
        while (at + run < shown.size() && shown[at + run] == L'\\')
            ++run;
        const std::size_t next = at + run;
        const bool lookAlike = run > 0 && next + 2 < shown.size() &&
                               (shown[next] == L'x' || shown[next] == L'X') && hexDigit(shown[next + 1]) &&
                               hexDigit(shown[next + 2]);
        if (!lookAlike)
        {
            for (std::size_t end = std::max(next, at + 1); at < end; ++at)
                mCells.push_back({shown[at], kPlain});
            continue;
        }
        for (; run >= 2; run -= 2, at += 2)
        {
            const int piece = static_cast<int>(mPieces.size());
            mPieces.emplace_back("\\");
            mCells.push_back({L'\\', piece});
            mCells.push_back({L'\\', piece});
        }
        if (run == 1)
        {
            const int piece = static_cast<int>(mPieces.size());
            mPieces.emplace_back(
                1, static_cast<char>(hexValue(shown[next + 1]) * 16 + hexValue(shown[next + 2])));
            for (int k = 0; k < 4; ++k, ++at)
                mCells.push_back({shown[at], piece});
        }
    }
}

void RawTextField::follow() const
{
    if (!mField)
        return;
    const std::wstring now = mField->GetValue().ToStdWstring();
    const std::size_t oldSize = mCells.size(), newSize = now.size();
    std::size_t prefix = 0;
    while (prefix < oldSize && prefix < newSize && mCells[prefix].c == now[prefix])
        ++prefix;
    if (prefix == oldSize && prefix == newSize)
        return;
    mTouched = true;
    // Ctrl+Z puts back a text the field read before: as it stood then, its
    // written-out bytes still the bytes (a byte deleted by mistake and
    // undone is no text typed).
    if (typingUndoUnderway())
    {
        for (std::size_t k = mBefore.size(); k-- > 0;)
        {
            const std::vector<Cell>& cells = mBefore[k];
            if (cells.size() == newSize && std::equal(cells.begin(), cells.end(), now.begin(),
                                                      [](const Cell& a, wchar_t b) { return a.c == b; }))
            {
                mCells = cells;
                mBefore.resize(k);
                return;
            }
        }
    }
    mBefore.push_back(mCells);
    std::size_t suffix = 0;
    while (suffix < oldSize && suffix < newSize &&
           mCells[oldSize - 1 - suffix].c == now[newSize - 1 - suffix])
        ++suffix;
    // The one stretch replaced: as short as it can be, and where repeated
    // characters leave a choice of place, placed where it cuts no
    // written-out piece (deleting one of two "\xE9" takes a whole one).
    const std::size_t kept = std::min(suffix, std::min(oldSize, newSize) - prefix);
    const std::size_t removed = oldSize - prefix - kept, inserted = newSize - prefix - kept;
    const std::size_t lowest = oldSize - removed > suffix ? oldSize - removed - suffix : 0;
    const auto cuts = [&](std::size_t at)
    {
        const auto piece = [&](std::size_t i) { return i < oldSize ? mCells[i].piece : kPlain; };
        if (removed == 0)
            return at > 0 && piece(at - 1) != kPlain && piece(at - 1) == piece(at);
        const bool atStart = at > 0 && piece(at) != kPlain && piece(at - 1) == piece(at);
        const bool atEnd =
            piece(at + removed - 1) != kPlain && piece(at + removed - 1) == piece(at + removed);
        return atStart || atEnd;
    };
    std::size_t at = prefix;
    while (at > lowest && cuts(at))
        --at;
    if (cuts(at))
        at = prefix;

    // A written-out piece cut into is plain text from then on: its
    // remaining characters stand for themselves.
    std::vector<int> cut;
    if (removed == 0)
    {
        if (at > 0 && at < oldSize && mCells[at].piece != kPlain && mCells[at - 1].piece == mCells[at].piece)
            cut.push_back(mCells[at].piece);
    }
    else
    {
        if (at > 0 && mCells[at].piece != kPlain && mCells[at - 1].piece == mCells[at].piece)
            cut.push_back(mCells[at].piece);
        const std::size_t last = at + removed - 1;
        if (last + 1 < oldSize && mCells[last].piece != kPlain &&
            mCells[last + 1].piece == mCells[last].piece)
            cut.push_back(mCells[last].piece);
    }
    std::vector<Cell> cells(mCells.begin(), mCells.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t k = 0; k < inserted; ++k)
        cells.push_back({now[at + k], kPlain});
    cells.insert(cells.end(), mCells.begin() + static_cast<std::ptrdiff_t>(at + removed), mCells.end());
    for (Cell& cell : cells)
        if (cell.piece != kPlain && std::find(cut.begin(), cut.end(), cell.piece) != cut.end())
            cell.piece = kPlain;
    mCells = std::move(cells);
}

std::string RawTextField::text() const
{
    follow();
    if (!mField || !mTouched)
        return mRaw;
    std::string out;
    std::wstring plain;
    const auto flush = [&]
    {
        out += wxString(plain).utf8_string();
        plain.clear();
    };
    for (std::size_t i = 0; i < mCells.size(); ++i)
    {
        const Cell& cell = mCells[i];
        if (cell.piece == kPlain)
        {
            plain += cell.c;
            continue;
        }
        flush();
        if (i == 0 || mCells[i - 1].piece != cell.piece)
            out += mPieces[static_cast<std::size_t>(cell.piece)];
    }
    flush();
    return out;
}

wxString shownName(std::string_view name)
{
    return wxString::FromUTF8(visibleName(name));
}
