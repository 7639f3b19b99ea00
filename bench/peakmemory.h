#pragma once
// The peak memory a piece of work adds, measured in a child process of its own so that nothing else the
// benchmark holds counts: the child prepares, resets its peak to what it holds, does the work and reports
// how far its peak rose above that.
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tv::bench {

inline long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return -1;
}

// kB; -1 when the child could not report. prepare() runs before the peak is reset, work() after.
template <class Prepare, class Work>
long childPeakKb(Prepare prepare, Work work) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        auto prepared = prepare();
        // Memory the parent freed before the fork would be taken again without showing as new: it goes
        // back to the system first, so that what the work takes counts whatever ran before.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKb("VmRSS:");
        work(prepared);
        const long peak = statusKb("VmHWM:") - before;
        if (write(pipefd[1], &peak, sizeof peak) != sizeof peak) _exit(1);
        _exit(0);
    }
    close(pipefd[1]);
    long peak = -1;
    if (read(pipefd[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    close(pipefd[0]);
    waitpid(pid, nullptr, 0);
    return peak;
}

}  // namespace tv::bench
