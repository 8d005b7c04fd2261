// MidiReceiver: the interface of the MIDI modules ("MIDI Controller",
// "MIDI Notes"), a second base beside ADspModule. Each registers itself with
// the top-level effect in its constructor (EffectContext::addMidiReceiver on
// getContext()) and leaves in its destructor (removeMidiReceiver).
#pragma once

class MidiReceiver
{
  public:
    virtual ~MidiReceiver() = default;
    // True for note receivers: note on, note off and pitch bend reach them.
    virtual bool acceptsNotes() = 0;
    // True for controller receivers: every control change reaches them.
    virtual bool acceptsControllers() = 0;
    // One channel message; true when the module took it. With steal set a
    // note receiver should give up a sounding note for the new one.
    virtual bool receiveMidi(int status, int data1, int data2, bool steal) = 0;
};
