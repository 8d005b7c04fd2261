#include "services/wx/RawTextField.h"

#include "services/VisibleText.h"

#include <algorithm>
#include <wx/textctrl.h>

namespace
{

std::u32string charactersOf(const wxString& text)
{
    const std::wstring wide = text.ToStdWstring();
    return std::u32string(wide.begin(), wide.end());
}

wxString toWx(const std::u32string& text)
{
    return wxString(std::wstring(text.begin(), text.end()));
}

} // namespace

RawTextField::~RawTextField()
{
    detach();
}

void RawTextField::detach()
{
    mAlive.reset(); // what was queued on the field finds nobody
    if (!mField)
        return;
    mField->Unbind(wxEVT_TEXT, &RawTextField::onText, this);
    mField->Unbind(wxEVT_DESTROY, &RawTextField::onDestroy, this);
    if (mUndo == Undo::Keys)
    {
        mField->Unbind(wxEVT_KEY_DOWN, &RawTextField::onKey, this);
        for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_RIGHT_DOWN})
            mField->Unbind(type, &RawTextField::onMouse, this);
    }
    mField = nullptr;
}

void RawTextField::attach(wxTextCtrl* field, Lines lines, Undo undo)
{
    attachAs(field, lines == Lines::Many ? TextCells::Form::Text : TextCells::Form::Name, undo);
}

void RawTextField::attachAs(wxTextCtrl* field, TextCells::Form form, Undo undo)
{
    detach();
    mField = field;
    mUndo = undo;
    mCells = TextCells(form);
    mCells.keepHistory(undo == Undo::Keys);
    mInKey = mShowing = mSettling = false;
    mTouched = false;
    mRaw.clear();
    if (!mField)
        return;
    mAlive = std::make_shared<RawTextField*>(this);
    mField->Bind(wxEVT_TEXT, &RawTextField::onText, this);
    mField->Bind(wxEVT_DESTROY, &RawTextField::onDestroy, this);
    if (mUndo == Undo::Keys)
    {
        mField->Bind(wxEVT_KEY_DOWN, &RawTextField::onKey, this);
        // A paste with the mouse comes without a key: what the program put
        // in before it is taken in first.
        for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_RIGHT_DOWN})
            mField->Bind(type, &RawTextField::onMouse, this);
    }
    // What the field holds already is its text until it is filled.
    mRaw = mField->GetValue().utf8_string();
    mCells.show(mRaw);
    if (mCells.shown() != charactersOf(mField->GetValue()))
        showCells(mCells.size(), false);
}

void RawTextField::onText(wxCommandEvent& event)
{
    event.Skip(); // the window around the field hears of the change too
    if (mShowing || !mField)
        return;
    if (!mInKey)
        mCells.beginStep(); // a paste with the mouse, a text the program put in
    // Read as the toolkit left it: its insertion point stands after what
    // was put in, or where something was taken out.
    if (mCells.follow(charactersOf(mField->GetValue()),
                      static_cast<std::size_t>(std::max(0L, mField->GetInsertionPoint()))))
        mTouched = true;
    settleSoon();
}

void RawTextField::onKey(wxKeyEvent& event)
{
    catchUp();
    if (event.GetKeyCode() != 'Z' || event.GetModifiers() != wxMOD_CONTROL)
    {
        // The field handles the key after this; the step closes once it has.
        mCells.beginStep();
        mInKey = true;
        mField->CallAfter(
            [alive = std::weak_ptr<RawTextField*>(mAlive)]
            {
                if (const auto self = alive.lock())
                {
                    (*self)->mInKey = false;
                    (*self)->mCells.beginStep();
                }
            });
        event.Skip();
        return;
    }
    // An earlier text as it stood then, its written-out bytes still the
    // bytes (a byte deleted by mistake and undone is no text typed); an
    // edit like typing, which the window hears of.
    std::size_t caret = 0;
    if (!mCells.undo(caret))
        return;
    mTouched = true;
    showCells(caret, true);
    settleSoon();
}

void RawTextField::onMouse(wxMouseEvent& event)
{
    catchUp();
    event.Skip();
}

void RawTextField::onDestroy(wxWindowDestroyEvent& event)
{
    event.Skip();
    if (event.GetEventObject() == mField)
    {
        mField = nullptr; // its handlers go with it
        mAlive.reset();
    }
}

bool RawTextField::catchUp() const
{
    if (!mField)
        return false;
    const std::u32string now = charactersOf(mField->GetValue());
    if (!mCells.follow(now, static_cast<std::size_t>(std::max(0L, mField->GetInsertionPoint()))))
        return false;
    mTouched = true;
    // Text the program put in starts a new history: Ctrl+Z never goes back
    // past it.
    mCells.forgetHistory();
    return true;
}

void RawTextField::settleSoon()
{
    // The field is still inside the toolkit's change (a multi-line field's
    // text buffer is being written): it is shown again once that is over.
    if (mSettling || !mField || mCells.form() == TextCells::Form::Typed ||
        mCells.settledShown() == mCells.shown())
        return;
    mSettling = true;
    mField->CallAfter(
        [alive = std::weak_ptr<RawTextField*>(mAlive)]
        {
            if (const auto self = alive.lock())
                (*self)->settle();
        });
}

void RawTextField::settle()
{
    mSettling = false;
    if (!mField)
        return;
    catchUp();
    std::size_t caret = static_cast<std::size_t>(std::max(0L, mField->GetInsertionPoint()));
    if (mCells.settle(caret))
        showCells(caret, false);
}

void RawTextField::showCells(std::size_t caret, bool tell)
{
    const wxString text = toWx(mCells.shown());
    mShowing = true;
    if (tell)
        mField->SetValue(text);
    else
        mField->ChangeValue(text);
    mShowing = false;
    mField->SetInsertionPoint(static_cast<long>(caret));
}

void RawTextField::show(const std::string& raw)
{
    mRaw = raw;
    mTouched = false;
    mCells.show(raw);
    if (!mField)
        return;
    mShowing = true;
    mField->ChangeValue(toWx(mCells.shown()));
    mShowing = false;
    // Read back as the toolkit keeps it (a field may store a line end
    // otherwise than it was given): the bytes stay those shown until edited.
    const std::u32string kept = charactersOf(mField->GetValue());
    if (kept != mCells.shown())
        mCells.showAs(kept);
}

std::string RawTextField::text() const
{
    catchUp();
    if (!mField || !mTouched)
        return mRaw;
    return mCells.bytes();
}

wxString shownName(std::string_view name)
{
    return wxString::FromUTF8(visibleName(name));
}
