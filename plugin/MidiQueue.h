// MidiQueue: short MIDI messages kept back for the effect while an edit
// holds it, delivered in their order once it is free again. A fixed array:
// the audio thread, which alone uses it, never allocates.
#pragma once

#include <array>
#include <cstdint>

class MidiQueue
{
  public:
    static constexpr int kCapacity = 512;

    struct Message
    {
        uint8_t status = 0, data1 = 0, data2 = 0;
    };

    // False (and the message dropped) when the queue is full.
    bool push(uint8_t status, uint8_t data1, uint8_t data2)
    {
        if (mCount >= kCapacity)
            return false;
        mMessages[static_cast<size_t>(mCount++)] = {status, data1, data2};
        return true;
    }
    // Hands every message to deliver(message) in order, then empties.
    template <class Deliver> void drain(Deliver&& deliver)
    {
        for (int i = 0; i < mCount; ++i)
            deliver(mMessages[static_cast<size_t>(i)]);
        mCount = 0;
    }
    bool empty() const { return mCount == 0; }
    int size() const { return mCount; }

  private:
    std::array<Message, kCapacity> mMessages{};
    int mCount = 0;
};
