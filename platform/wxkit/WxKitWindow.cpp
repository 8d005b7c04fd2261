#include "platform/wxkit/WxKitWindow.h"

#include "platform/kit/CDrawContext.h"
#include "platform/kit/CView.h"

#include <algorithm>
#include <cairo.h>
#include <memory>
#include <vector>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace
{

WxKitWindow::MenuChooser& menuChooser()
{
    static WxKitWindow::MenuChooser chooser = &WxKitWindow::showWxMenu;
    return chooser;
}

wxColour toWx(const CColor& c)
{
    return wxColour(c.red, c.green, c.blue);
}

} // namespace

WxKitWindow::WxKitWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         const wxString& name)
    : wxWindow(parent, id, pos, size, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, name)
{
    // Everything is painted by the frame: no background erase, no flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &WxKitWindow::OnPaint, this);
    for (auto type :
         {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
          wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MOTION})
        Bind(type, &WxKitWindow::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &WxKitWindow::OnCaptureLost, this);
}

WxKitWindow::~WxKitWindow()
{
    mTimers.clear();
    mTextDone = nullptr;
    mFrame = nullptr;
    if (HasCapture())
        ReleaseMouse();
}

void WxKitWindow::setFrame(CFrame* frame)
{
    if (frame != mFrame)
    {
        // An open field answers nobody: the views that asked for it are going.
        mTextDone = nullptr;
        finishText(false);
    }
    mFrame = frame;
    Refresh(false);
}

void WxKitWindow::setMenuChooser(MenuChooser chooser)
{
    menuChooser() = chooser ? std::move(chooser) : MenuChooser(&WxKitWindow::showWxMenu);
}

int WxKitWindow::showWxMenu(wxWindow* window, const PopupMenuRequest& request)
{
    wxMenu menu;
    for (size_t i = 0; i < request.items.size(); ++i)
    {
        const PopupMenuItem& item = request.items[i];
        const int id = wxID_HIGHEST + 1 + static_cast<int>(i);
        if (item.separator)
        {
            menu.AppendSeparator();
            continue;
        }
        wxMenuItem* entry = item.checked ? menu.AppendCheckItem(id, wxString::FromUTF8(item.text))
                                         : menu.Append(id, wxString::FromUTF8(item.text));
        if (item.checked)
            entry->Check(true);
        entry->Enable(item.enabled);
    }
    const int chosen = window->GetPopupMenuSelectionFromUser(menu, wxPoint(request.where.x, request.where.y));
    if (chosen == wxID_NONE)
        return -1;
    return chosen - wxID_HIGHEST - 1;
}

// ---------------------------------------------------------------- painting

void WxKitWindow::invalidate(const CRect& area)
{
    CRect r = area;
    r.normalize();
    const wxSize size = GetClientSize();
    r.bound(CRect(0, 0, size.GetWidth(), size.GetHeight()));
    if (r.isEmpty())
        return;
    RefreshRect(wxRect(r.left, r.top, r.width(), r.height()), false);
}

void WxKitWindow::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!mFrame)
        return;
    const wxRect box = GetUpdateRegion().GetBox();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr)
        return;
    const CRect area(box.GetLeft(), box.GetTop(), box.GetRight() + 1, box.GetBottom() + 1);
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    {
        CDrawContext context(cr);
        mFrame->drawRect(&context, area);
    }
    cairo_restore(cr);
    ++mPaints;
}

void WxKitWindow::frameSizeChanged(int width, int height)
{
    // The window covers the whole panel; its owner sizes only itself.
    if (width > 0 && height > 0)
        SetSize(std::min(width, 16384), std::min(height, 16384));
    Refresh(false);
}

// ---------------------------------------------------------------- mouse

int WxKitWindow::buttonsOf(const wxMouseEvent& event)
{
    int buttons = 0;
    if (event.IsButton())
    {
        if (event.Button(wxMOUSE_BTN_LEFT))
            buttons |= kLButton;
        if (event.Button(wxMOUSE_BTN_MIDDLE))
            buttons |= kMButton;
        if (event.Button(wxMOUSE_BTN_RIGHT))
            buttons |= kRButton;
        if (event.ButtonDClick())
            buttons |= kDoubleClick;
    }
    else
    {
        if (event.LeftIsDown())
            buttons |= kLButton;
        if (event.MiddleIsDown())
            buttons |= kMButton;
        if (event.RightIsDown())
            buttons |= kRButton;
    }
    if (event.ShiftDown())
        buttons |= kShift;
    if (event.ControlDown())
        buttons |= kControl;
    if (event.AltDown())
        buttons |= kAlt;
    if (event.MetaDown())
        buttons |= kApple;
    return buttons;
}

void WxKitWindow::OnMouse(wxMouseEvent& event)
{
    if (!mFrame)
        return;
    CPoint where(event.GetX(), event.GetY());
    const int buttons = buttonsOf(event);
    if (event.ButtonDown() || event.ButtonDClick())
    {
        SetFocus(); // the arrow keys of layout editing come here
        if (!HasCapture())
            CaptureMouse();
        const unsigned before = mTextSerial;
        mFrame->onMouseDown(where, buttons);
        // A press that opened a text field (a name label clicked on the
        // unlocked panel) leaves the keys with the field: the toolkit's own
        // handling of the press would focus this window again, and the field,
        // losing the keys, would close before a key was typed. A press that
        // closed another field first (a second label clicked while the first
        // is typed in) still has the toolkit give this window the keys once
        // the press is handled: the new field takes them back then, before
        // the end queued by that loss looks.
        if (mText && mTextSerial != before)
        {
            const unsigned serial = mTextSerial;
            CallAfter(
                [this, serial]
                {
                    if (mText && mTextSerial == serial)
                        mText->SetFocus();
                });
            return;
        }
    }
    else if (event.ButtonUp())
    {
        if (HasCapture() && !(event.LeftIsDown() || event.MiddleIsDown() || event.RightIsDown()))
            ReleaseMouse();
        mFrame->onMouseUp(where, buttons);
    }
    else if (event.Moving() || event.Dragging())
        mFrame->onMouseMoved(where, buttons);
    event.Skip(); // the toolkit's own handling (focus) goes on
}

void WxKitWindow::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The pointer went elsewhere mid-gesture (a menu, another window): the
    // gesture ends, nowhere.
    if (!mFrame)
        return;
    CPoint nowhere(-1, -1);
    mFrame->onMouseUp(nowhere, 0);
}

// ---------------------------------------------------------------- menus

void WxKitWindow::popupMenu(const PopupMenuRequest& request, std::function<void(int)> done)
{
    finishText(true);
    if (HasCapture())
        ReleaseMouse();
    const int index = request.items.empty() ? -1 : menuChooser()(this, request);
    if (!done)
        return;
    if (mFrame)
        mFrame->runEvent([&] { done(index); });
    else
        done(index);
}

// ---------------------------------------------------------------- text entry

void WxKitWindow::editText(const TextEntryRequest& request,
                           std::function<void(bool, const std::string&)> done)
{
    finishText(true);
    CRect r = request.area;
    r.normalize();
    mTextOriginal = request.text;
    mTextDone = std::move(done);
    mText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(r.left, r.top),
                           wxSize(std::max(r.width(), 20), std::max(r.height(), 12)),
                           wxTE_PROCESS_ENTER | wxBORDER_NONE);
    mTextShown.attach(mText, RawTextField::Lines::One, RawTextField::Undo::Keys);
    mTextShown.show(request.text);
    mText->SetBackgroundColour(toWx(request.backColor));
    mText->SetForegroundColour(toWx(request.fontColor));
    const unsigned serial = ++mTextSerial;
    mText->Bind(wxEVT_TEXT_ENTER, [this, serial](wxCommandEvent&) { finishTextLater(serial, true, false); });
    mText->Bind(wxEVT_KEY_DOWN,
                [this, serial](wxKeyEvent& e)
                {
                    if (e.GetKeyCode() == WXK_ESCAPE)
                        finishTextLater(serial, false, false);
                    else
                        e.Skip();
                });
    mText->Bind(wxEVT_KILL_FOCUS,
                [this, serial](wxFocusEvent& e)
                {
                    e.Skip();
                    finishTextLater(serial, true, true);
                });
    mText->SetFocus();
    mText->SelectAll();
}

void WxKitWindow::finishTextLater(unsigned serial, bool confirmed, bool lostKeys)
{
    // The end queued by a field ends that field only: a click on another
    // name label takes the keys from the open field, queueing its end, and
    // then opens the next field, confirming the first at once. An end queued
    // as the field lost the keys does nothing once the field has them again.
    CallAfter(
        [this, serial, confirmed, lostKeys]
        {
            if (!mText || mTextSerial != serial || (lostKeys && wxWindow::FindFocus() == mText))
                return;
            finishText(confirmed);
        });
}

void WxKitWindow::cancelTextEntry()
{
    mTextDone = nullptr;
    finishText(false);
}

void WxKitWindow::finishText(bool confirmed)
{
    if (!mText)
        return;
    // Confirmed unchanged, a text the field could only show written out
    // comes back as its very bytes: a name is not lost by looking at it.
    const std::string text = confirmed ? mTextShown.text() : mTextOriginal;
    mTextShown.attach(nullptr);
    auto done = std::move(mTextDone);
    mTextDone = nullptr;
    wxTextCtrl* field = mText;
    mText = nullptr;
    // A field closed by Return or Escape holds the keys: they go back to the
    // panel, where the window's menu keys and arrow keys reach them again
    // (destroyed with the keys, the field would leave the window deaf to
    // them until the next click).
    if (wxWindow::FindFocus() == field)
        SetFocus();
    field->Destroy();
    if (!done)
        return;
    if (mFrame)
        mFrame->runEvent([&] { done(confirmed, text); });
    else
        done(confirmed, text);
}

// ---------------------------------------------------------------- timers

int WxKitWindow::startTimer(int intervalMs, std::function<void()> tick)
{
    return mTimers.start(intervalMs, std::move(tick));
}

void WxKitWindow::stopTimer(int id)
{
    mTimers.stop(id);
}

void WxKitWindow::tick()
{
    mTimers.runDue();
    if (mFrame)
        mFrame->idle();
}
