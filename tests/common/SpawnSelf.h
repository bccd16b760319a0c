#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace orvtest
{
// Starts this test program again in a process of its own, running one of its disabled tests (a
// worker the calling test drives): the child gets this process's environment without the
// variables that begin with `prefix`, plus `variables` ("NAME=value", each beginning with
// `prefix`). Its standard output goes nowhere; its errors reach the test's log. Returns the
// child's pid, or -1 when it could not be started.
inline pid_t spawnSelfRunning(const std::string& disabledTest, const char* prefix,
                              const std::vector<std::string>& variables)
{
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return -1;
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, prefix, std::strlen(prefix)) != 0)
            environment.emplace_back(*e);
    environment.insert(environment.end(), variables.begin(), variables.end());
    std::vector<char*> envp;
    for (auto& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::string filter = "--gtest_filter=" + disabledTest;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = { self, filter.data(), disabled.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}
} // namespace orvtest
