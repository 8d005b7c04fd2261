#include "plugin/MyPlugEditor.h"

#include "engine/CompoundModule.h"
#include "panel/HelpPages.h"
#include "panel/PanelViews.h"
#include "platform/x11/X11KitWindow.h"
#include "plugin/MyPlug.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace
{

int16_t toRectSide(int v)
{
    return static_cast<int16_t>(std::clamp(v, 0, 32767));
}

// Help pages the panel opens go to the user's browser: a GUI toolkit's
// window has no place inside a host.
void useBrowserForHelp()
{
    static BrowserHelpPages browser;
    setHelpPageService(&browser);
}

} // namespace

// ---------------------------------------------------------------- timers

TimerCallback::TimerCallback(CFrame* frame, int interval) : mInterval(interval)
{
    if (frame)
        mTimer = std::make_unique<KitTimer>(*frame, interval, [this] { fire(); });
}

TimerCallback::~TimerCallback()
{
    stop();
}

bool TimerCallback::start()
{
    return mTimer && mTimer->start();
}

void TimerCallback::stop()
{
    if (mTimer)
        mTimer->stop();
}

PluginVUMeterCallback::PluginVUMeterCallback(CPluginEditorView* panel, int interval)
    : TimerCallback(panel ? panel->getFrame() : nullptr, interval), mPanel(panel)
{
}

void PluginVUMeterCallback::fire()
{
    ++mFires;
    if (mPanel)
        mPanel->updateMeters();
}

// ---------------------------------------------------------------- editor

MyPlugEditor::MyPlugEditor(MyPlug* effect) : mEffect(effect) {}

MyPlugEditor::~MyPlugEditor()
{
    close();
}

bool MyPlugEditor::getRect(vst::ERect** rect)
{
    mRect.top = 0;
    mRect.left = 0;
    mRect.bottom = toRectSide(mEffect ? mEffect->getPanelHeight() : 100);
    mRect.right = toRectSide(mEffect ? mEffect->getPanelWidth() : 100);
    if (rect)
        *rect = &mRect;
    return true;
}

void MyPlugEditor::setPanelSize(int width, int height)
{
    mRect.right = toRectSide(mRect.left + width);
    mRect.bottom = toRectSide(mRect.top + height);
}

bool MyPlugEditor::open(void* parent)
{
    // A host that opens twice gets a fresh window in the new parent.
    close();

    mParent = reinterpret_cast<unsigned long>(parent);
    getRect(nullptr);
    const int width = mRect.right - mRect.left;
    const int height = mRect.bottom - mRect.top;

    std::string why;
    mWindow = X11KitWindow::create(mParent, width, height, &why);
    if (!mWindow)
    {
        std::fprintf(stderr, "Sonadrix 2 plug-in: no editor window (%s)\n", why.c_str());
        return false;
    }
    mFrame = std::make_unique<CFrame>(CRect(0, 0, width, height), mWindow.get());
    mWindow->setFrame(mFrame.get());

    useBrowserForHelp();
    mPanel = std::make_unique<CPluginEditorView>(this, mFrame.get());
    if (mEffect && mEffect->getEffect())
        mPanel->rebuild(mEffect->getEffect());
    mPanel->attach(this);
    update(mPanel.get(), EventEffectReloaded);
    mFrame->setKnobMode(kLinearMode);

    mMeterTimer = std::make_unique<PluginVUMeterCallback>(mPanel.get(), kMeterInterval);
    mMeterTimer->start();
    mWindow->paintPending();
    return true;
}

void MyPlugEditor::close()
{
    // An open menu answers nobody: the views that asked for it are going.
    if (mWindow)
        mWindow->abandonMenu();
    mMeterTimer.reset();
    if (mPanel)
    {
        mPanel->detach(this);
        // The panel goes before its frame: its views take their controls
        // off the surface the frame holds.
        mPanel.reset();
    }
    if (mWindow)
        mWindow->setFrame(nullptr);
    mFrame.reset();
    mWindow.reset();
}

void MyPlugEditor::idle()
{
    if (!mWindow)
        return;
    if (mPanel)
        mPanel->idle();
    mWindow->idle();
}

bool MyPlugEditor::setKnobMode(int)
{
    if (mFrame)
        mFrame->setKnobMode(kLinearMode);
    return true;
}

void MyPlugEditor::attachToViews()
{
    if (!mPanel)
        return;
    for (const auto& view : mPanel->getViews())
        if (auto* pv = dynamic_cast<PluginParamView*>(view.get()))
        {
            pv->detach(this); // never twice on one view
            pv->attach(this);
        }
}

void MyPlugEditor::update(Observable* subject, int event)
{
    if (!mPanel)
        return;
    if (subject == static_cast<Observable*>(mPanel.get()))
    {
        // A reloaded effect and a changed "Show in plugin" flag both rebuild
        // every view of the panel: the new views need the editor too.
        if (event == EventEffectReloaded || event == EventExportedChanged)
            attachToViews();
        return;
    }
    if (auto* view = dynamic_cast<PluginParamView*>(subject); view && mEffect)
        mEffect->automateFromDspParam(view->getParam());
}
