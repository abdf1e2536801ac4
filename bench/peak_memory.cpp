// peak-memory: runs a program and prints its peak resident memory in kB on standard error,
// as "peak-memory: <kB> kB", then exits with the program's status. A program started
// straight from a large process would be charged that process's memory as its own (the
// kernel counts the address space it replaced); frame_bench starts the demo through this
// small one instead.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: peak-memory PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        std::perror("peak-memory: cannot run the program");
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        std::perror("peak-memory: cannot wait for the program");
        return 2;
    }
    std::fprintf(stderr, "peak-memory: %ld kB\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
