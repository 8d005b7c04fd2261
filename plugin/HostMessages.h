// How the plug-in shows its messages inside a host.
//
// A host calls the plug-in on its own threads and waits for every answer; a
// message box that waited for the user there would stall the host, and one
// raised while processing would stall the audio. So a message is only
// queued where it is raised, and a thread of the plug-in's own shows it in a
// small window (MessageWindow) on the display named by DISPLAY; the call
// returns at once. Up to four boxes are open at a time, each a little below
// and right of the one before; later messages wait for one to close. A
// message that cannot be shown (no display, the server refuses us, too many
// waiting) goes to standard error in plain text, as does everything still
// waiting when the library stops.
//
// Questions cannot wait for an answer either: they answer Cancel and go to
// standard error, as do help pages' paths.
#pragma once

#include "services/Messages.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>

class HostMessageService final : public MessageService
{
  public:
    HostMessageService() = default;
    // Stops the thread (see stop).
    ~HostMessageService() override;
    HostMessageService(const HostMessageService&) = delete;
    HostMessageService& operator=(const HostMessageService&) = delete;

    // Queues the message and returns; never waits for the window.
    bool show(const MessageRequest& request) override;

    // Closes every open box, writes what still waits to standard error and
    // ends the thread. Later messages go straight to standard error, until
    // restart.
    void stop();
    // Takes messages into boxes again after a stop.
    void restart();

    // How many boxes are open or waiting (tests).
    int outstanding() const;

    static constexpr int kMaxOpen = 4;
    static constexpr size_t kMaxWaiting = 32;

  private:
    struct Pending
    {
        std::string title;
        std::string text; // plain text
        bool centred = false;
    };
    void run();
    void wake();

    mutable std::mutex mMutex;
    std::deque<Pending> mWaiting;
    int mOpen = 0;
    bool mStopping = false;
    bool mStopped = false;
    std::thread mThread;
    int mWakeFd = -1;
};

// True when the message boxes may use a display: DISPLAY names one.
bool messageDisplayNamed();

// The library's own service (installed when the library starts).
HostMessageService& hostMessages();
