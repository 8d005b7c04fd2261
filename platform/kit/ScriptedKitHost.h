// A kit host without a display, for tests and offscreen drawing: remembers
// what the kit asked for (repaints, menus, text fields, timers) and answers
// menus and text fields from a script.
//
//   ScriptedKitHost host;
//   CFrame frame(CRect(0, 0, 300, 200), &host);
//   host.menuAnswers.push_back(2);            // the next menu picks entry 2
//   host.click(frame, {10, 10});              // press and release
//   auto image = host.render(frame);           // image->getColor(x, y)
#pragma once

#include "platform/kit/CDrawContext.h"
#include "platform/kit/CFrame.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScriptedKitHost : public KitHost
{
  public:
    // --- what the kit asked for ---
    std::vector<CRect> invalidated;
    std::vector<PopupMenuRequest> menus;
    std::vector<TextEntryRequest> textEntries;
    std::pair<int, int> lastFrameSize{0, 0};

    // --- the script ---
    // Answers of the next menus (an index, or -1 = dismissed). With none
    // scripted the menu stays open until answerMenu.
    std::deque<int> menuAnswers;
    // Answers of the next text fields (text = typed and confirmed, nullopt =
    // abandoned). With none scripted the field stays open until answerText.
    std::deque<std::optional<std::string>> textAnswers;
    // What endTextEntry confirms for an open field (its own text when empty).
    std::optional<std::string> typedText;

    void invalidate(const CRect& area) override { invalidated.push_back(area); }
    void frameSizeChanged(int width, int height) override { lastFrameSize = {width, height}; }

    void popupMenu(const PopupMenuRequest& request, std::function<void(int)> done) override
    {
        menus.push_back(request);
        if (!menuAnswers.empty())
        {
            int a = menuAnswers.front();
            menuAnswers.pop_front();
            done(a);
            return;
        }
        mPendingMenu = std::move(done);
    }
    bool menuOpen() const { return static_cast<bool>(mPendingMenu); }
    // Answers the open menu.
    void answerMenu(int index)
    {
        auto done = std::move(mPendingMenu);
        mPendingMenu = nullptr;
        if (done)
            done(index);
    }

    void editText(const TextEntryRequest& request,
                  std::function<void(bool, const std::string&)> done) override
    {
        textEntries.push_back(request);
        if (!textAnswers.empty())
        {
            auto a = textAnswers.front();
            textAnswers.pop_front();
            done(a.has_value(), a ? *a : request.text);
            return;
        }
        mPendingText = std::move(done);
        mPendingOriginal = request.text;
    }
    bool textOpen() const { return static_cast<bool>(mPendingText); }
    // Answers the open text field (nullopt = abandoned).
    void answerText(const std::optional<std::string>& text)
    {
        auto done = std::move(mPendingText);
        mPendingText = nullptr;
        if (done)
            done(text.has_value(), text ? *text : mPendingOriginal);
    }
    void endTextEntry() override { answerText(typedText ? *typedText : mPendingOriginal); }
    void cancelTextEntry() override
    {
        mPendingText = nullptr;
        ++cancelledTextEntries;
    }
    int cancelledTextEntries = 0;

    int startTimer(int intervalMs, std::function<void()> tick) override
    {
        int id = ++mNextTimer;
        timers[id] = {intervalMs, std::move(tick)};
        return id;
    }
    void stopTimer(int id) override { timers.erase(id); }
    // Fires every running timer once.
    void fireTimers()
    {
        std::vector<int> ids;
        for (auto& [id, t] : timers)
            ids.push_back(id);
        for (int id : ids)
        {
            auto it = timers.find(id);
            if (it != timers.end())
            {
                auto tick = it->second.second;
                tick();
            }
        }
    }
    std::map<int, std::pair<int, std::function<void()>>> timers;

    // --- driving a frame ---
    static void press(CFrame& frame, CPoint where, int buttons = kLButton)
    {
        frame.onMouseDown(where, buttons);
    }
    static void move(CFrame& frame, CPoint where, int buttons = kLButton)
    {
        frame.onMouseMoved(where, buttons);
    }
    static void release(CFrame& frame, CPoint where, int buttons = kLButton)
    {
        frame.onMouseUp(where, buttons);
    }
    static void click(CFrame& frame, CPoint where, int buttons = kLButton)
    {
        press(frame, where, buttons);
        release(frame, where, buttons);
    }
    // Press at from, move in one step to to, release there.
    static void drag(CFrame& frame, CPoint from, CPoint to, int buttons = kLButton)
    {
        press(frame, from, buttons);
        move(frame, to, buttons);
        release(frame, to, buttons);
    }
    // Draws the whole frame into a new image.
    static std::unique_ptr<COffscreenContext> render(CFrame& frame)
    {
        const CRect& r = frame.getViewSize();
        auto image = std::make_unique<COffscreenContext>(r.width(), r.height());
        frame.drawRect(image.get(), r);
        return image;
    }

  private:
    std::function<void(int)> mPendingMenu;
    std::function<void(bool, const std::string&)> mPendingText;
    std::string mPendingOriginal;
    int mNextTimer = 0;
};
