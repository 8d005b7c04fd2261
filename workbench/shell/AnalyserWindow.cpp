/*
 * Hosts an FFTView on the dialog's canvas frame, sizes the dialog to the panel, and forwards
 * SetEffect and every timer tick to the view.
 */
#include "workbench/shell/AnalyserWindow.h"

#include "workbench/shell/AnalyserView.h"
#include "workbench/shell/KitPanelCanvas.h"

FFTMDIClient::FFTMDIClient(wxWindow* parent, const wxPoint&, const wxSize&)
    : AnalyserDialog(parent, "Spectrum Analyser", 200, HINT_ANALYSER, kMarkAnalyser)
{
    mView = std::make_unique<FFTView>(getCanvas()->getFrame());
    finishLayout(mView->getWidth(), mView->getHeight());
}

FFTMDIClient::~FFTMDIClient()
{
    mView.reset();
}

void FFTMDIClient::SetEffect(CompoundModule* effect)
{
    if (mView)
        mView->setEffect(effect);
}

void FFTMDIClient::tick()
{
    mView->analyse();
}
