// Programs run as processes of their own from a test: a crash of the program
// is then an exit status, and a server (jackd, the workbench) runs beside the
// test until it is stopped.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testproc
{

// This process's environment, less every variable named in unset and with
// the settings of set ("NAME=value") added.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& unset,
                                                const std::vector<std::string>& set)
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
    return env;
}

struct SpawnOptions
{
    bool searchPath = false; // args[0] is looked up on PATH
    bool quiet = false;      // standard output and error go to /dev/null
    int errorTo = -1;        // standard error goes to this descriptor
    // The program's environment; this process's own when null.
    const std::vector<std::string>* environment = nullptr;
};

// Starts args[0] with args; its process id, or -1 when it could not start.
inline pid_t spawn(const std::vector<std::string>& args, const SpawnOptions& options = {})
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (options.environment)
    {
        for (const std::string& e : *options.environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.quiet)
    {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (options.errorTo >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.errorTo, STDERR_FILENO);
    pid_t pid = 0;
    char** const env = options.environment ? envp.data() : environ;
    const int failed = options.searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env)
                                          : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Waits for a started process to end: its exit code, 128 + the signal that
// ended it, or -1 when it cannot be waited for.
inline int waitForExit(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace testproc
