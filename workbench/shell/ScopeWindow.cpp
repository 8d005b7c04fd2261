/*
 * Puts the oscilloscope panel into its analyser window. The constructor builds the view on the
 * canvas's frame and sizes the window to the view. SetEffect passes the effect on to the view, and
 * each timer tick refreshes the traces.
 */
#include "workbench/shell/ScopeWindow.h"

#include "workbench/shell/KitPanelCanvas.h"
#include "workbench/shell/ScopeView.h"

// ---------------------------------------------------------------- OscilloscopeMDIClient

OscilloscopeMDIClient::OscilloscopeMDIClient(wxWindow* parent, const wxPoint&, const wxSize&)
    : AnalyserDialog(parent, "Oscilloscope", 100, HINT_SCOPE, kMarkScope)
{
    mView = std::make_unique<OscilloscopeView>(getCanvas()->getFrame());
    finishLayout(mView->getWidth(), mView->getHeight());
}

OscilloscopeMDIClient::~OscilloscopeMDIClient()
{
    // Drops the view before the base window's destructor runs, while the canvas frame it was built
    // on still exists.
    mView.reset();
}

void OscilloscopeMDIClient::SetEffect(CompoundModule* effect)
{
    if (mView)
        mView->setEffect(effect);
}

void OscilloscopeMDIClient::tick()
{
    mView->refresh();
}
