// MyPlugEditor: the plug-in's editor as a host sees it. It shows the
// effect's front panel (the same controller as the workbench's plug-in
// window, always locked) in a kit frame inside the host's window, refreshes
// the panel's meters every 75 ms and turns what the designer's user moves on
// the panel into host automation.
//
// Threads: everything runs on the host's GUI thread (open, close, idle,
// sizes); the meters' timer is a kit timer that the host's idle calls drive,
// so no thread of ours touches the panel. The panel may pass on parameter
// notifications from the audio thread; those are ignored here.
#pragma once

#include "engine/Observable.h"
#include "panel/PluginEditorView.h"
#include "platform/kit/CFrame.h"
#include "platform/vst/VstEffect.h"

#include <memory>
#include <string>

class MyPlug;
class X11KitWindow;

// A repeating timer of the panel's frame that calls fire(); stopped when
// destroyed. A frame without a host (or a host that cannot make timers)
// leaves it stopped.
class TimerCallback
{
  public:
    TimerCallback(CFrame* frame, int interval);
    virtual ~TimerCallback();
    TimerCallback(const TimerCallback&) = delete;
    TimerCallback& operator=(const TimerCallback&) = delete;

    // Starts the timer when stopped; answers whether it runs.
    bool start();
    void stop();
    bool isRunning() const { return mTimer && mTimer->isRunning(); }
    int getInterval() const { return mInterval; }

    virtual void fire() = 0;

  private:
    int mInterval;
    std::unique_ptr<KitTimer> mTimer;
};

// Refreshes the meters of one panel.
class PluginVUMeterCallback final : public TimerCallback
{
  public:
    PluginVUMeterCallback(CPluginEditorView* panel, int interval);
    void fire() override;
    // How often the meters were refreshed (tests).
    int fireCount() const { return mFires; }

  private:
    CPluginEditorView* mPanel;
    int mFires = 0;
};

class MyPlugEditor final : public vst::EditorHooks, public PanelHost, public Observer
{
  public:
    // The meters' refresh interval in milliseconds.
    static constexpr int kMeterInterval = 75;

    explicit MyPlugEditor(MyPlug* effect);
    ~MyPlugEditor() override;
    MyPlugEditor(const MyPlugEditor&) = delete;
    MyPlugEditor& operator=(const MyPlugEditor&) = delete;

    // --- the host's calls ---
    // (0, 0, panel height, panel width) of the plug-in; 100 x 100 without an effect.
    bool getRect(vst::ERect** rect) override;
    // parent: the host's X window id. False (and nothing left open) when
    // there is no display or no such window.
    bool open(void* parent) override;
    void close() override;
    // Handles the window's events, runs the meters' timer, repaints.
    void idle() override;
    // Knobs always follow straight mouse movement, whatever the host asks.
    bool setKnobMode(int mode) override;

    // The panel's size, told by the panel before it sizes the frame.
    void setPanelSize(int width, int height);
    void panelSizeChanged(int width, int height) override { setPanelSize(width, height); }

    // The panel rebuilt its views (attach to them), or a view changed
    // (the host records the parameter's new value).
    void update(Observable* subject, int event) override;

    bool isOpen() const { return mPanel != nullptr; }
    CPluginEditorView* getPanel() const { return mPanel.get(); }
    CFrame* getFrame() const { return mFrame.get(); }
    X11KitWindow* getWindow() const { return mWindow.get(); }
    PluginVUMeterCallback* getMeterTimer() const { return mMeterTimer.get(); }
    const vst::ERect& rect() const { return mRect; }
    unsigned long getParentWindow() const { return mParent; }

  private:
    void attachToViews();

    MyPlug* mEffect;
    vst::ERect mRect{0, 0, 50, 50};
    unsigned long mParent = 0;
    std::unique_ptr<X11KitWindow> mWindow;
    std::unique_ptr<CFrame> mFrame;
    std::unique_ptr<CPluginEditorView> mPanel;
    std::unique_ptr<PluginVUMeterCallback> mMeterTimer;
};
