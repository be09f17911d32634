// SPDX-License-Identifier: MIT
/* Runs a command N times and reports, per run, its wall time, peak resident
 * set, exit status, CPU times and page faults, for the benchmark.
 *
 *   runner [-n N] [-o OUT] [-e ERR] -- COMMAND [ARG...]
 *
 * One line per run on standard output:
 *   wall_ns maxrss_kib status user_us sys_us minflt majflt
 * The command's standard output and error go to OUT and ERR (default
 * /dev/null), truncated at every run; status is the exit status, or 128 plus
 * the signal number; minflt and majflt are the page faults served without
 * and with a read from the disk.  The clock runs from just before
 * posix_spawn to the return of wait4, whose rusage gives the peak RSS, times
 * and faults of that child alone. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static long long maintenant(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long micro(struct timeval t) {
    return (long long)t.tv_sec * 1000000LL + t.tv_usec;
}

int main(int argc, char **argv) {
    long n = 1;
    const char *out = "/dev/null", *err = "/dev/null";
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i += 2) {
        if (i + 1 >= argc)
            break;
        if (strcmp(argv[i], "-n") == 0)
            n = atol(argv[i + 1]);
        else if (strcmp(argv[i], "-o") == 0)
            out = argv[i + 1];
        else if (strcmp(argv[i], "-e") == 0)
            err = argv[i + 1];
        else
            break;
    }
    if (i >= argc || strcmp(argv[i], "--") != 0 || i + 1 >= argc || n < 1) {
        fprintf(stderr,
                "usage: runner [-n N] [-o OUT] [-e ERR] -- COMMAND [ARG...]\n");
        return 2;
    }
    char **commande = argv + i + 1;
    for (long k = 0; k < n; ++k) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out,
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err,
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid;
        long long t0 = maintenant();
        int e = posix_spawnp(&pid, commande[0], &fa, NULL, commande, environ);
        if (e != 0) {
            fprintf(stderr, "runner: %s: %s\n", commande[0], strerror(e));
            return 2;
        }
        int st;
        struct rusage ru;
        if (wait4(pid, &st, 0, &ru) < 0) {
            perror("runner: wait4");
            return 2;
        }
        long long t1 = maintenant();
        posix_spawn_file_actions_destroy(&fa);
        int statut = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        printf("%lld %ld %d %lld %lld %ld %ld\n", t1 - t0, ru.ru_maxrss, statut,
               micro(ru.ru_utime), micro(ru.ru_stime), ru.ru_minflt,
               ru.ru_majflt);
    }
    return 0;
}
