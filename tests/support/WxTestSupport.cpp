#include "support/WxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <X11/Xlib.h> // last: its macros would clash with the toolkit's names

namespace wxtest
{

namespace
{

bool gGuiReady = false;

// The exit code a test runner counts as a skipped test (ctest's SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "wx assertion " << cond << " in " << func << " (" << file << ":" << line << "): " << msg;
}

class GuiEnvironment : public ::testing::Environment
{
  public:
    GuiEnvironment(const char* program, std::function<void()> prepare, std::function<void()> finish)
        : mProgram(program), mPrepare(std::move(prepare)), mFinish(std::move(finish))
    {
    }
    void SetUp() override
    {
        // Without any display the program tests nothing: it says so with the
        // exit code the test runner counts as skipped, before anything starts.
        if (!hasDisplay())
        {
            std::fprintf(stderr, "%s: no display, skipping\n", mProgram.c_str());
            std::fflush(nullptr);
            std::exit(kSkipped);
        }
        if (mPrepare)
            mPrepare();
        wxSetAssertHandler(failOnAssert); // an assert dialog would hang the run
        wxApp::SetInstance(new wxApp);
        mArgv[0] = mProgram.data();
        int argc = 1;
        gGuiReady = wxEntryStart(argc, mArgv) && wxTheApp->CallOnInit();
        if (gGuiReady)
            delete wxLog::SetActiveTarget(new wxLogStderr); // no log windows
        else // a display was given: a toolkit that cannot use it is a fault, not a skip
        {
            const char* display = std::getenv("DISPLAY");
            ADD_FAILURE() << "the toolkit did not start on display \"" << (display ? display : "") << "\"";
        }
    }
    void TearDown() override
    {
        // Some test programs never start the toolkit; those that do end it here.
        if (gGuiReady && wxTheApp)
        {
            deletePendingWindows();
            wxTheApp->OnExit();
            wxEntryCleanup();
        }
        if (mFinish)
            mFinish();
    }

  private:
    std::string mProgram;
    char* mArgv[2] = {nullptr, nullptr};
    std::function<void()> mPrepare, mFinish;
};

template <class T> T* find(wxWindow& root, int id)
{
    auto* w = dynamic_cast<T*>(root.FindWindow(id));
    EXPECT_NE(w, nullptr) << "no control " << id << " of that kind";
    return w;
}

void send(wxWindow& control, wxEventType type, int id, int value)
{
    wxCommandEvent event(type, id);
    event.SetEventObject(&control);
    event.SetInt(value);
    control.GetEventHandler()->ProcessEvent(event);
}

} // namespace

::testing::Environment* addGuiEnvironment(const char* program, std::function<void()> prepare,
                                          std::function<void()> finish)
{
    return ::testing::AddGlobalTestEnvironment(
        new GuiEnvironment(program, std::move(prepare), std::move(finish)));
}

bool guiReady()
{
    return gGuiReady;
}

const bool& guiReadyFlag()
{
    return gGuiReady;
}

void deletePendingWindows()
{
    if (wxTheApp)
        wxTheApp->ProcessIdle();
}

void pump()
{
    for (int i = 0; i < 4; ++i)
    {
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessIdle();
    }
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    pump();
    if (done())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool held = false;
    wxGUIEventLoop loop;
    // A look every few milliseconds from inside the running loop; the loop
    // sleeps in between, as the toolkit does when it has nothing to do.
    wxTimer look;
    look.Bind(wxEVT_TIMER,
              [&](wxTimerEvent&)
              {
                  held = done();
                  if (held || std::chrono::steady_clock::now() > deadline)
                      loop.Exit();
              });
    look.Start(5);
    loop.Run();
    look.Stop();
    pump();
    return held || done();
}

void syncWithServer()
{
    if (wxDisplayInfo info = wxGetDisplayInfo(); info.type == wxDisplayX11 && info.dpy)
        XSync(static_cast<Display*>(info.dpy), False);
    pump();
}

bool waitForPaint()
{
    // Counts the paints of every window, whichever asks.
    struct PaintCount : wxEventFilter
    {
        int painted = 0;
        int FilterEvent(wxEvent& event) override
        {
            if (event.GetEventType() == wxEVT_PAINT)
                ++painted;
            return Event_Skip;
        }
    } count;
    wxEvtHandler::AddFilter(&count);
    for (wxWindow* top : wxTopLevelWindows)
        if (top->IsShown())
            top->Refresh();
    const bool ok = waitUntil([&] { return count.painted > 0; });
    wxEvtHandler::RemoveFilter(&count);
    return ok;
}

WhenShown::WhenShown(std::function<void(wxDialog&)> action) : mAction(std::move(action))
{
    Start(20);
}

void WhenShown::Notify()
{
    wxDialog* shown = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
    {
        auto* d = dynamic_cast<wxDialog*>(w); // not wxDynamicCast, which casts a frame before it checks
        if (d && d->IsModal())
            shown = d;
    }
    const auto now = std::chrono::steady_clock::now();
    if (mAction && shown)
    {
        auto action = std::move(mAction);
        mAction = nullptr;
        mDialog = shown;
        mSince = now;
        action(*shown);
        return;
    }
    // Only a fault keeps a dialog open this long after its action: a busy
    // machine merely handles the action's events later.
    if (!mAction && shown == mDialog && shown && now - mSince > sdxtest::kPatience)
    {
        ADD_FAILURE() << "the dialog stayed open";
        shown->EndModal(kStillOpen);
    }
    if (now - mSince > 2 * sdxtest::kPatience)
        Stop();
}

void click(wxWindow& root, int id)
{
    auto* button = find<wxButton>(root, id);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsEnabled() && button->IsShown()) << "button " << id << " cannot be pressed";
    send(*button, wxEVT_BUTTON, id, 0);
}

void tick(wxWindow& root, int id, bool ticked)
{
    auto* box = find<wxCheckBox>(root, id);
    ASSERT_NE(box, nullptr);
    box->SetValue(ticked);
    send(*box, wxEVT_CHECKBOX, id, ticked ? 1 : 0);
}

void chooseRadio(wxWindow& root, int id)
{
    auto* radio = find<wxRadioButton>(root, id);
    ASSERT_NE(radio, nullptr);
    radio->SetValue(true);
    send(*radio, wxEVT_RADIOBUTTON, id, 1);
}

void choose(wxWindow& root, int id, int selection)
{
    auto* list = find<wxChoice>(root, id);
    ASSERT_NE(list, nullptr);
    list->SetSelection(selection);
    send(*list, wxEVT_CHOICE, id, selection);
}

void chooseItem(wxWindow& root, int id, int index)
{
    auto* combo = find<wxComboBox>(root, id);
    ASSERT_NE(combo, nullptr);
    combo->SetSelection(index);
    send(*combo, wxEVT_COMBOBOX, id, index);
}

void slide(wxWindow& root, int id, int value)
{
    auto* slider = find<wxSlider>(root, id);
    ASSERT_NE(slider, nullptr);
    slider->SetValue(value);
    send(*slider, wxEVT_SLIDER, id, value);
}

void type(wxWindow& root, int id, const std::string& text)
{
    auto* field = find<wxTextCtrl>(root, id);
    ASSERT_NE(field, nullptr);
    field->SetValue(wxString::FromUTF8(text)); // sends the text event
}

std::string textOf(wxWindow& root, int id)
{
    auto* field = find<wxTextCtrl>(root, id);
    return field ? field->GetValue().utf8_string() : std::string();
}

bool isEnabled(wxWindow& root, int id)
{
    wxWindow* w = root.FindWindow(id);
    EXPECT_NE(w, nullptr) << id;
    return w && w->IsEnabled();
}

bool windowExists(int id)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetId() == id)
            return true;
    return false;
}

} // namespace wxtest
