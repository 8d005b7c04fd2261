// Runs a program as a process of its own, as a host process would run, so
// that a crash is an exit status rather than a lost test.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace plugtest
{

// Runs args[0] with this process's environment, less every variable named in
// unset and with the settings of set ("NAME=value") added. The answer is its
// exit code, or 128 + the signal that ended it (-1 when it could not run).
// With err, its standard error is read into *err.
inline int runProcess(const std::vector<std::string>& args, const std::vector<std::string>& unset,
                      const std::vector<std::string>& set, std::string* err = nullptr)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry(*e);
        bool dropped = false;
        for (const std::string& name : unset)
            dropped = dropped || entry.rfind(name + "=", 0) == 0;
        if (!dropped)
            env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (err && pipe2(pipeFds, O_CLOEXEC) == 0)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    if (pipeFds[0] >= 0)
    {
        char buffer[4096];
        ssize_t n = 0;
        while (spawned == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            err->append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace plugtest
