// What the audio host and the MIDI input need of the effect they drive.
//
// The workbench attaches its top-level CompoundModule (AudioHandler::setEffect,
// MidiHandler::setReceiver), which these adapters wrap; tests attach effects
// of their own with a known response.
#pragma once

#include <memory>

class CompoundModule;

// The effect the audio callback runs.
class AudioEffectTarget
{
  public:
    virtual ~AudioEffectTarget() = default;
    // Processes one buffer in place (left and right). Audio thread: never
    // allocates, locks or waits.
    virtual void process(float* left, float* right, int frames) = 0;
    // The stream started (true) or stopped (false). GUI thread, while no
    // buffer is being processed.
    virtual void setRunning(bool running) = 0;
    // Clears the effect's signal state. GUI thread, while no buffer is being
    // processed.
    virtual void reset() = 0;
    // The stream runs at another rate from now on (Hz). GUI thread, while no
    // stream runs.
    virtual void setSampleRate(unsigned rate) = 0;
};

// The effect MIDI messages go to.
class MidiEffectTarget
{
  public:
    virtual ~MidiEffectTarget() = default;
    // One message: status byte and two data bytes. GUI thread.
    virtual void handleMidi(int status, int data1, int data2) = 0;
    // Clears the effect's signal state (when it becomes the receiver).
    virtual void reset() = 0;
};

// Adapters over a top-level effect (not owned).
std::unique_ptr<AudioEffectTarget> makeAudioTarget(CompoundModule* effect);
std::unique_ptr<MidiEffectTarget> makeMidiTarget(CompoundModule* effect);
