// The "New (blank) effect" dialog, shown for real and answered from inside its modal loop.
#include "ShellTestSupport.h"

#include "workbench/shell/StartDialog.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

using namespace shelltest;

namespace
{

wxArrayString monoStereo()
{
    wxArrayString choices;
    choices.Add("Mono");
    choices.Add("Stereo");
    return choices;
}

// Ends the first modal dialog that shows with the given id, as its button would.
class AnswerWhenShown : public wxTimer
{
  public:
    // Starts a 20 ms timer before ShowModal is called, so that Notify runs inside the dialog's
    // modal loop, which blocks the test until a button ends it.
    explicit AnswerWhenShown(std::function<void(wxDialog&)> action) : mAction(std::move(action))
    {
        Start(20);
    }
    // Acts on the first modal dialog among the top-level windows. It stops the timer and empties
    // mAction before calling the action, so a later tick cannot press a second time.
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = wxDynamicCast(w, wxDialog); d && d->IsModal() && mAction)
            {
                Stop();
                auto action = std::move(mAction);
                mAction = nullptr;
                action(*d);
                return;
            }
    }

  private:
    std::function<void(wxDialog&)> mAction;
};

// Sends the button event to the button's own handler, with the button as its source, as a real
// click would. The event then reaches the dialog, whose ShowModal result the test checks.
void press(wxDialog& d, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(d.FindWindow(id));
    d.FindWindow(id)->GetEventHandler()->ProcessEvent(click);
}

} // namespace

TEST(StartDialogTest, TitleSelectionAndButtons)
{
    if (!gGuiReady)
        GTEST_SKIP() << "no display";
    // The title passed here is not the one shown; the dialog keeps its own, as the next check
    // expects.
    StartDialog dlg(nullptr, monoStereo(), 10058, "Whatever the caller says", wxDefaultPosition,
                    wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    EXPECT_EQ(dlg.GetTitle(), "New (blank) effect");
    EXPECT_EQ(dlg.GetSelection(), 0); // the first choice until told otherwise
    dlg.SetSelection(1);
    EXPECT_EQ(dlg.GetSelection(), 1);
    // With two choices, 2 is one past the end and -1 is negative. Each leaves the selection at 1.
    for (int outside : {5, 2, -1})
    {
        dlg.SetSelection(outside);
        EXPECT_EQ(dlg.GetSelection(), 1) << outside;
    }
    auto* ok = wxDynamicCast(dlg.FindWindow(wxID_OK), wxButton);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(dlg.GetDefaultItem(), ok);
    ASSERT_NE(dlg.FindWindow(wxID_CANCEL), nullptr);
    // Cancel stands left of OK.
    EXPECT_LT(dlg.FindWindow(wxID_CANCEL)->GetPosition().x, ok->GetPosition().x);
    EXPECT_TRUE(dlg.HasExtraStyle(wxWS_EX_BLOCK_EVENTS));
    // The choices stand one below the other, and the title shows in full.
    wxRadioBox* radio = nullptr;
    for (wxWindow* child : dlg.GetChildren())
        if (auto* r = dynamic_cast<wxRadioBox*>(child))
            radio = r;
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->GetRowCount(), 2u); // as many rows as choices
    // The dialog is at least as wide as its caption needs, so the title is not cut.
    EXPECT_GE(dlg.GetSize().x, dlg.captionWidth("New (blank) effect"));
    EXPECT_GT(dlg.captionWidth("New (blank) effect"), StartDialog::kCaptionExtra + 60);
    EXPECT_NE(wxClassInfo::FindClass("StartDialog"), nullptr);
}

TEST(StartDialogTest, ShownModallyItAnswersOkOrCancel)
{
    if (!gGuiReady)
        GTEST_SKIP() << "no display";
    struct Case
    {
        const char* what;
        int button;
        int answer;
    };
    for (const Case& c : {Case{"OK keeps the preselected Stereo", wxID_OK, wxID_OK},
                          Case{"Cancel", wxID_CANCEL, wxID_CANCEL}})
    {
        SCOPED_TRACE(c.what);
        StartDialog dlg(nullptr, monoStereo(), 10058, "", wxDefaultPosition, wxDefaultSize,
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        dlg.SetSelection(1);
        // Armed before ShowModal, because ShowModal returns only after the timer has pressed the
        // button.
        AnswerWhenShown answer([&](wxDialog& d) { press(d, c.button); });
        EXPECT_EQ(dlg.ShowModal(), c.answer);
        // Neither button changes the selection that was set before showing.
        EXPECT_EQ(dlg.GetSelection(), 1);
    }
}
