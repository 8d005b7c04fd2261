// The edit lock: keeps GUI edits of an effect and its processing apart.
//
// The GUI side (any thread that edits: the workbench's GUI thread, the
// plug-in's editor and loader) holds the lock for structural changes: add,
// delete, wire, load, undo, preset apply, export changes. It is reentrant
// on the thread that holds it. The audio side never waits: it only tries
// to begin processing, and when an edit is under way it passes its input
// through and resets every module before the next processed block, as while
// loading. One lock per top-level effect (CompoundModule::getEditLock).
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class EditLock
{
  public:
    EditLock() = default;
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;

    // GUI side: waits until no block is being processed, then holds the
    // lock. Reentrant. Called on the thread that is processing (for example
    // a probe issued from inside processing), it nests without waiting.
    void lock();
    void unlock();

    // Audio side: true when no edit is under way; processing then holds
    // the lock until endProcessing. Never waits, never allocates.
    bool tryBeginProcessing();
    void endProcessing();

    // True while a GUI-side holder has it (for tests and assertions).
    bool isEditing() const { return mState.load(std::memory_order_acquire) == Editing; }

    // Holds the GUI side for a scope; a null lock holds nothing.
    class Guard
    {
      public:
        explicit Guard(EditLock* lock) : mLock(lock)
        {
            if (mLock)
                mLock->lock();
        }
        explicit Guard(EditLock& lock) : Guard(&lock) {}
        ~Guard()
        {
            if (mLock)
                mLock->unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        EditLock* mLock;
    };

    // Holds structural edits off without holding processing off: MIDI
    // dispatch walks the receiver and learned-parameter lists while the audio
    // keeps running (a note must not cost a reset of every module). Waits
    // only for an edit in progress on another thread; on the thread that is
    // processing right now it takes nothing (an editor waiting for that
    // block has not started changing anything yet).
    class DispatchGuard
    {
      public:
        explicit DispatchGuard(EditLock* lock) : mLock(lock)
        {
            if (mLock && mLock->mProcessor.load(std::memory_order_relaxed) != std::this_thread::get_id())
                mLock->mDispatch.lock();
            else
                mLock = nullptr;
        }
        ~DispatchGuard()
        {
            if (mLock)
                mLock->mDispatch.unlock();
        }
        DispatchGuard(const DispatchGuard&) = delete;
        DispatchGuard& operator=(const DispatchGuard&) = delete;

      private:
        EditLock* mLock;
    };

  private:
    enum : int
    {
        Free = 0,
        Processing = 1,
        Editing = 2
    };
    std::atomic<int> mState{Free};
    std::atomic<std::thread::id> mEditor{};    // the GUI-side holder
    std::atomic<std::thread::id> mProcessor{}; // the thread processing now
    int mDepth = 0;                            // GUI-side nesting (holder only)
    int mProcessorNesting = 0;                 // GUI-side nesting on the processing thread
    std::recursive_mutex mDispatch;            // editors and MIDI dispatch
};
