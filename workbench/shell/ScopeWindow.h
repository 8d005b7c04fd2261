// The oscilloscope window: a floating tool window above the main frame with
// the oscilloscope's panel, refreshed every 100 ms while shown. Created
// hidden with the main frame, shown and hidden with F7, the View menu and
// the toolbar, bound to the open effect's tap.
#pragma once

#include "workbench/shell/AnalyserDialog.h"

#include <memory>

class CompoundModule;
class OscilloscopeView;

class OscilloscopeMDIClient : public AnalyserDialog
{
  public:
    OscilloscopeMDIClient(wxWindow* parent, const wxPoint& position = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize);
    ~OscilloscopeMDIClient() override;

    // Binds the panel to the effect's tap (none: unbound).
    void SetEffect(CompoundModule* effect);
    OscilloscopeView* getView() const { return mView.get(); }

  protected:
    void tick() override;

  private:
    std::unique_ptr<OscilloscopeView> mView;
};
