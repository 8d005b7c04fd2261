// EffectContext: what a module and its parameters may ask of the effect they
// run in. The top-level effect answers for every module inside it, nested
// effects included, and hands itself down (ADspModule::getContext); a module
// never needs the whole effect class for these.
#pragma once

class ADspParam;
class EditLock;
class MidiReceiver;
class ParamClock;

class EffectContext
{
  public:
    // The per-block heartbeat every module and smoothed parameter joins.
    virtual ParamClock* getParamClock() = 0;
    // Held by structural edits (wiring, loading, MIDI learn); see EditLock.h.
    virtual EditLock* getEditLock() = 0;

    // The learned-parameter list that MIDI control changes are dispatched to.
    // A parameter with a controller joins at the end; it leaves when its
    // controller is forgotten. GUI side, under the edit lock.
    virtual void addLearnedParam(ADspParam* param) = 0;
    virtual void removeLearnedParam(ADspParam* param) = 0;
    // A parameter is going away: it leaves the list, and a learn armed on it
    // is cancelled.
    virtual void forgetParam(ADspParam* param) = 0;

    // The MIDI modules: each joins in its constructor, once complete, and
    // leaves in its destructor. GUI side, under the edit lock.
    virtual void addMidiReceiver(MidiReceiver* receiver) = 0;
    virtual void removeMidiReceiver(MidiReceiver* receiver) = 0;

    // The tempo the audio host reports, in beats per minute; the tempo
    // modules follow it while there is one.
    virtual bool hasHostTempo() const = 0;
    virtual float getHostTempo() const = 0;

    // Processing was started by the audio host (a glide is heard only then).
    virtual bool isRunning() = 0;
    // The whole effect is bypassed.
    virtual bool isBypassed() const = 0;

  protected:
    ~EffectContext() = default;
};
