// Runs a program as a process of its own, as a host process would run, so
// that a crash is an exit status rather than a lost test.
#pragma once

#include "support/Processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace plugtest
{

// Runs args[0] with this process's environment, less every variable named in
// unset and with the settings of set ("NAME=value") added. The answer is its
// exit code, or 128 + the signal that ended it (-1 when it could not run).
// With err, its standard error is read into *err.
inline int runProcess(const std::vector<std::string>& args, const std::vector<std::string>& unset,
                      const std::vector<std::string>& set, std::string* err = nullptr)
{
    const std::vector<std::string> env = testproc::environmentWith(unset, set);
    int pipeFds[2] = {-1, -1};
    if (err && pipe2(pipeFds, O_CLOEXEC) != 0)
        pipeFds[0] = pipeFds[1] = -1;
    const pid_t pid = testproc::spawn(args, {.errorTo = pipeFds[1], .environment = &env});
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    if (err && pipeFds[0] >= 0)
    {
        char buffer[4096];
        ssize_t n = 0;
        while (pid > 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            err->append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    return testproc::waitForExit(pid);
}

} // namespace plugtest
