// The floor for the engine's tick-to-start latency: a bare absolute timer on every whole
// minute and posix_spawn of the job, nothing else, for a number of minutes.
//
//   minute_floor <minutes> <program> [arguments...]
//
// The program is looked up in PATH and inherits standard output; finished ones are reaped
// after each start.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: minute_floor <minutes> <program> [arguments...]\n");
        return 2;
    }
    const int minutes = std::atoi(argv[1]);
    for (int minute = 0; minute < minutes; ++minute) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const timespec next{(now.tv_sec / 60 + 1) * 60, 0};
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0)
            std::perror("posix_spawnp");
        int status = 0;
        while (waitpid(-1, &status, WNOHANG) > 0) {
        }
    }
    int status = 0;
    while (wait(&status) > 0) {
    }
    return 0;
}
