// Option menus.
#include "platform/kit/COptionMenu.h"

#include "platform/kit/CFrame.h"
#include "services/VisibleText.h"

// Listener and tag are set here because the display base passes neither on; mMax stays 0 while the
// menu is empty.
COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int tag,
                         std::shared_ptr<CBitmap> background, std::shared_ptr<CBitmap> bgWhenClick, int style)
    : CParamDisplay(size, std::move(background), style), mBgWhenClick(std::move(bgWhenClick))
{
    mListener = listener;
    mTag = tag;
    mMax = 0.f;
    mDefault = 0.f;
}

// Index -1 appends and index equal to the count also appends, so with three entries 0 to 3 are
// accepted; mChecked grows alongside so both vectors keep one slot per entry, and mMax becomes the
// last index (three entries give 2).
bool COptionMenu::addEntry(const std::string& text, int index)
{
    if (index < -1 || index > getNbEntries())
        return false;
    size_t at = index < 0 ? mEntries.size() : static_cast<size_t>(index);
    mEntries.insert(mEntries.begin() + static_cast<long>(at), text);
    mChecked.insert(mChecked.begin() + static_cast<long>(at), false);
    mMax = static_cast<float>(getNbEntries() - 1);
    return true;
}

// Only redraws; the check mark, the current index and the value are left as they are.
bool COptionMenu::setEntry(int index, const std::string& text)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    mEntries[static_cast<size_t>(index)] = text;
    setDirty(true);
    return true;
}

bool COptionMenu::removeEntry(int index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    // mCurrent is only clamped when it falls past the new end, so removing the last entry of three
    // while it is current makes entry 1 current, and emptying the menu leaves -1.
    mEntries.erase(mEntries.begin() + index);
    mChecked.erase(mChecked.begin() + index);
    mMax = static_cast<float>(std::max(0, getNbEntries() - 1));
    if (mCurrent >= getNbEntries())
        mCurrent = getNbEntries() - 1;
    return true;
}

// Resets to the no-entry state: nothing current and a value of 0.
void COptionMenu::removeAllEntry()
{
    mEntries.clear();
    mChecked.clear();
    mMax = 0.f;
    mCurrent = -1;
    mValue = 0.f;
}

std::string COptionMenu::getEntry(int index) const
{
    if (index < 0 || index >= getNbEntries())
        return {};
    return mEntries[static_cast<size_t>(index)];
}

bool COptionMenu::checkEntry(int index, bool checked)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    mChecked[static_cast<size_t>(index)] = checked;
    return true;
}

bool COptionMenu::isCheckEntry(int index) const
{
    return index >= 0 && index < getNbEntries() && mChecked[static_cast<size_t>(index)];
}

bool COptionMenu::isSeparator(int index) const
{
    // Only a text that is exactly "-" counts; "--" or "- " is an ordinary entry.
    return getEntry(index) == "-";
}

bool COptionMenu::isEntryEnabled(int index) const
{
    // A greyed entry starts with kGreyPrefix; rfind from position 0 tests only that prefix, so
    // "-G" inside the text does not grey it.
    if (index < 0 || index >= getNbEntries() || isSeparator(index))
        return false;
    return getEntry(index).rfind(kGreyPrefix, 0) != 0;
}

bool COptionMenu::setCurrent(int index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    mCurrent = index;
    mValue = static_cast<float>(index);
    setDirty(true);
    return true;
}

void COptionMenu::popup()
{
    CRect r = getFrameRect();
    // kPopupStyle opens over the control's top-left corner, the default opens under its bottom
    // edge, both in frame coordinates.
    popup((mStyle & kPopupStyle) ? CPoint(r.left, r.top) : CPoint(r.left, r.bottom));
}

void COptionMenu::popup(CPoint frameWhere)
{
    // Without a frame or host there is nothing to open the menu through, so the call does nothing.
    if (!mFrame || !mFrame->getHost())
        return;
    PopupMenuRequest request;
    request.where = frameWhere;
    request.current = mCurrent;
    for (int i = 0; i < getNbEntries(); ++i)
    {
        PopupMenuItem item;
        std::string text = getEntry(i);
        item.separator = isSeparator(i);
        item.enabled = isEntryEnabled(i);
        // Greyed entries lose their two-character "-G" prefix before being shown.
        if (!item.separator && !item.enabled)
            text.erase(0, 2);
        // An entry named in another encoding (a preset of an effect file
        // edited elsewhere) shows its other bytes written out, not as an
        // empty line.
        item.text = item.separator ? std::string() : visibleUtf8(text);
        item.checked = (mStyle & kCheckStyle) && isCheckEntry(i);
        request.items.push_back(std::move(item));
    }
    // The host answers later; the life token and the saved frame let the callback drop the answer
    // if the view was destroyed or moved to another frame meanwhile.
    std::weak_ptr<int> life = lifeToken();
    CFrame* frame = mFrame;
    mFrame->getHost()->popupMenu(request,
                                 [this, life, frame](int index)
                                 {
                                     if (life.expired() || mFrame != frame)
                                         return;
                                     // The answer is handed to the frame's runEvent rather than
                                     // calling chosen directly.
                                     frame->runEvent([&] { chosen(index); });
                                 });
}

void COptionMenu::chosen(int index)
{
    // A dismissed menu (any index out of range), a separator or a greyed entry all record -1 and
    // change nothing else.
    if (!isEntryEnabled(index))
    {
        mLastResult = -1;
        return;
    }
    mLastResult = index;
    setCurrent(index);
    redraw();
    // The value change is wrapped in beginEdit and endEdit so the listener sees one complete edit.
    beginEdit();
    valueChanged();
    endEdit();
}

void COptionMenu::draw(CDrawContext* context)
{
    if (mStyle & kNoDrawStyle)
        return;
    if (mBackground)
    {
        if (mTransparent)
            mBackground->drawTransparent(context, mSize, mBackOffset);
        else
            mBackground->draw(context, mSize, mBackOffset);
    }
    else
        drawBack(context);
    // With nothing current (-1) getEntry gives "" and the entry counts as disabled, so no text is
    // drawn; a greyed current entry is likewise drawn blank.
    std::string text = getEntry(mCurrent);
    if (!isEntryEnabled(mCurrent))
        text.clear();
    drawText(context, text);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, int buttons)
{
    if (!mMouseEnabled || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    // The menu answers through the host's callback, so the click needs no drag or release events.
    popup();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
