// A menu of text entries: a control whose value is the index of the chosen
// entry, opened as a pop-up through the host.
//
// Entry texts follow the kit's conventions: "-" alone is a separator, and a
// text that starts with "-G" is shown greyed (the rest of it) and cannot be
// chosen.
#pragma once

#include "platform/kit/CParamDisplay.h"

#include <string>
#include <vector>

class COptionMenu : public CParamDisplay
{
  public:
    // background: drawn as the menu's face (with the current entry's text on
    // it unless the style has kNoTextStyle); bgWhenClick is kept for hosts
    // that show a pressed face.
    COptionMenu(const CRect& size, CControlListener* listener, int tag,
                std::shared_ptr<CBitmap> background = {}, std::shared_ptr<CBitmap> bgWhenClick = {},
                int style = 0);

    // Inserts an entry at index (-1 = at the end); false for a bad index.
    bool addEntry(const std::string& text, int index = -1);
    // Replaces an entry's text; false for a bad index.
    bool setEntry(int index, const std::string& text);
    bool removeEntry(int index);
    void removeAllEntry();
    int getNbEntries() const { return static_cast<int>(mEntries.size()); }
    // The entry's text as stored ("" for a bad index).
    std::string getEntry(int index) const;
    bool checkEntry(int index, bool checked);
    bool isCheckEntry(int index) const;
    bool isSeparator(int index) const;
    bool isEntryEnabled(int index) const;

    // The chosen entry (-1: none yet); setting it sets the value too.
    bool setCurrent(int index);
    int getCurrent() const { return mCurrent; }
    // The entry chosen when the menu was last opened, -1 when it was dismissed.
    int getLastResult() const { return mLastResult; }

    // Opens the menu through the host: at the control's top-left corner with
    // kPopupStyle, below it otherwise; or at a point of the frame.
    void popup();
    void popup(CPoint frameWhere);

    void draw(CDrawContext* context) override;
    // A left click opens the menu.
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;

    static constexpr const char* kGreyPrefix = "-G";

  protected:
    // The host's answer: a valid entry becomes current and the listener hears.
    virtual void chosen(int index);

  private:
    std::vector<std::string> mEntries;
    std::vector<bool> mChecked;
    std::shared_ptr<CBitmap> mBgWhenClick;
    int mCurrent = -1;
    int mLastResult = -1;
};
