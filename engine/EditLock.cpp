// The edit lock between GUI edits and processing.
#include "engine/EditLock.h"

#include <chrono>

void EditLock::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    if (mEditor.load(std::memory_order_relaxed) == self)
    {
        ++mDepth;
        return;
    }
    if (mProcessor.load(std::memory_order_relaxed) == self)
    {
        // Asked from inside processing on this very thread: the graph is
        // already ours.
        ++mProcessorNesting;
        return;
    }
    // Keep MIDI dispatch on other threads out first, then wait for the block.
    mDispatch.lock();
    for (int spins = 0;; ++spins)
    {
        int expected = Free;
        if (mState.compare_exchange_weak(expected, Editing, std::memory_order_acquire,
                                         std::memory_order_relaxed))
            break;
        // Processing holds it for at most one host buffer.
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    mEditor.store(self, std::memory_order_relaxed);
    mDepth = 1;
}

void EditLock::unlock()
{
    const std::thread::id self = std::this_thread::get_id();
    if (mProcessorNesting > 0 && mProcessor.load(std::memory_order_relaxed) == self)
    {
        --mProcessorNesting;
        return;
    }
    if (mEditor.load(std::memory_order_relaxed) != self)
        return;
    if (--mDepth == 0)
    {
        mEditor.store(std::thread::id{}, std::memory_order_relaxed);
        mState.store(Free, std::memory_order_release);
        mDispatch.unlock();
    }
}

bool EditLock::tryBeginProcessing()
{
    int expected = Free;
    if (!mState.compare_exchange_strong(expected, Processing, std::memory_order_acquire,
                                        std::memory_order_relaxed))
        return false;
    mProcessor.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void EditLock::endProcessing()
{
    mProcessor.store(std::thread::id{}, std::memory_order_relaxed);
    mState.store(Free, std::memory_order_release);
}
