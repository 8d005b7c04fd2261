#include "workbench/shell/SoundLoadWindow.h"

#include "services/VisibleText.h"
#include "services/wx/WindowFront.h"

#include <wx/progdlg.h>

#include <algorithm>
#include <string>

namespace
{

// The bar's steps; the last is never reached while the load runs (the
// window closes when the load ends).
constexpr int kSteps = 1000;
// The window is brought up to date at most this often: each update lets
// the toolkit paint and hear the Cancel button.
constexpr std::chrono::milliseconds kRefresh{50};

class SoundLoadWindow final : public SoundLoadProgress
{
  public:
    SoundLoadWindow(wxWindow* parent, const std::string& path, std::chrono::milliseconds moment)
        : mParent(parent), mName(path.substr(path.find_last_of("/\\") + 1)), mMoment(moment)
    {
    }
    SoundLoadWindow(const SoundLoadWindow&) = delete;
    SoundLoadWindow& operator=(const SoundLoadWindow&) = delete;

    bool update(double done) override
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point now = Clock::now();
        if (!mDialog)
        {
            if (done >= 1.0 || now - mStart < mMoment)
                return true; // quick loads show nothing
            // Modal to the whole workbench without the toolkit's modal
            // loop; gives the keyboard back when it goes.
            mDialog = std::make_unique<ModalProgress>(
                "Loading sound file", wxString::FromUTF8("Loading " + visibleName(mName)), kSteps, mParent,
                wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME);
        }
        else if (now - mShown < kRefresh)
            return !mDialog->window().WasCancelled();
        mShown = now;
        return mDialog->window().Update(std::clamp(int(done * kSteps), 0, kSteps - 1));
    }

  private:
    wxWindow* mParent;
    std::string mName;
    std::chrono::milliseconds mMoment;
    std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point mShown;
    std::unique_ptr<ModalProgress> mDialog;
};

} // namespace

SoundLoadProgressMaker soundLoadWindows(std::chrono::milliseconds moment)
{
    return [moment](wxWindow* parent, const std::string& path) -> std::unique_ptr<SoundLoadProgress>
    { return std::make_unique<SoundLoadWindow>(parent, path, moment); };
}
