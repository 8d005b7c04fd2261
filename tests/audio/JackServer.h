// jackd with its dummy driver (a clock like a sound card's, no card needed)
// under a server name of its own, for the tests that want a real JACK
// server: clients reach it with JACK_DEFAULT_SERVER set to that name, so a
// server the machine runs itself is never touched.
#pragma once

#include "support/Processes.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace audiotest
{

class JackServer
{
  public:
    // Starts the server (its output goes nowhere); started() says whether
    // the program could be run at all.
    JackServer(const std::string& name, int rate)
    {
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const std::vector<std::string> args = {
            "jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", std::to_string(rate), "-p", "512"};
        mPid = std::max(testproc::spawn(args, {.searchPath = true, .quiet = true}), 0);
    }
    // Stops the server and waits for it.
    ~JackServer()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool started() const { return mPid > 0; }
    // Still running (not exited at start, e.g. for want of permissions).
    bool alive() const
    {
        int status = 0;
        return mPid > 0 && waitpid(mPid, &status, WNOHANG) == 0;
    }

  private:
    pid_t mPid = 0;
};

} // namespace audiotest
