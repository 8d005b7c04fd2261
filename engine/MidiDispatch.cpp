// MIDI dispatch and MIDI learn.
#include "engine/CompoundModule.h"

void CompoundModule::handleMidi(int status, int data1, int data2, int, int)
{
    CompoundModule* root = getRoot();
    // A nested effect hands the message to its top-level effect, which owns the receivers and
    // learned parameters; the two trailing arguments are not passed on.
    if (root && root != this)
    {
        root->handleMidi(status, data1, data2);
        return;
    }
    // Holds off structural edits (a receiver or learned parameter deleted
    // meanwhile) but not processing; lists are walked by index, re-reading
    // their length.
    EditLock::DispatchGuard guard(getEditLock());
    // The low nibble (the channel) is dropped, so a message on any channel is handled alike.
    const int kind = status & 0xF0;
    if (kind == 0xB0)
    {
        const int cc = data1 & 0x7F;
        // An armed learn binds its parameter to this controller number and disarms, so only this
        // one control change is learned.
        if (mLearnArmed && mLearnParam)
        {
            ADspParam* learner = mLearnParam;
            learner->setMidiController(cc);
            mLearnArmed = false;
            mLearnParam = nullptr;
            notify(EventMidiLearnCompleted);
        }
        for (size_t i = 0; i < mMidiReceivers.size(); ++i)
            if (mMidiReceivers[i]->acceptsControllers())
                mMidiReceivers[i]->receiveMidi(status, data1, data2, false);
        for (size_t i = 0; i < mLearnedParams.size(); ++i)
            mLearnedParams[i]->midiControlChange(cc, data2);
    }
    else if (kind == 0xE0)
    {
        // Pitch bend reaches every note receiver, not only the first that takes it.
        for (size_t i = 0; i < mMidiReceivers.size(); ++i)
            if (mMidiReceivers[i]->acceptsNotes())
                mMidiReceivers[i]->receiveMidi(status, data1, data2, false);
    }
    else if (kind == 0x90 || kind == 0x80)
    {
        // A second pass, with stealing allowed, runs only when no note receiver took the message
        // without stealing; the first receiver to take it ends the dispatch.
        for (int pass = 0; pass < 2; ++pass)
        {
            const bool steal = pass == 1;
            for (size_t i = 0; i < mMidiReceivers.size(); ++i)
                if (mMidiReceivers[i]->acceptsNotes() &&
                    mMidiReceivers[i]->receiveMidi(status, data1, data2, steal))
                    return;
        }
    }
}
