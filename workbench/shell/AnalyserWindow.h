// The spectrum analyser window: a floating tool window with the analyser's
// panel, analysing every 200 ms while shown. Created, shown, hidden, placed,
// keyed and bound as the oscilloscope window.
#pragma once

#include "workbench/shell/ScopeWindow.h"

class FFTView;

class FFTMDIClient : public AnalyserDialog
{
  public:
    FFTMDIClient(wxWindow* parent, const wxPoint& position = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
    ~FFTMDIClient() override;

    void SetEffect(CompoundModule* effect);
    FFTView* getView() const { return mView.get(); }

  protected:
    void tick() override;

  private:
    std::unique_ptr<FFTView> mView;
};
