/* Starts a measured program from a process of its own that is small: a child's peak resident
   set counts the memory of the process it was forked from, so the benchmark, which is large,
   forks this instead, and this forks the program. Reports the program's rusage on a descriptor.
   Usage: spt_bench_spawn FD PROGRAM ARGS...  Writes "user_us system_us maxrss_kib nvcsw status". */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 126;
  const int report = atoi(argv[1]);
  const pid_t pid = fork();
  if (pid == 0) {
    close(report);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  if (pid < 0) return 126;
  int status = 0;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  char line[160];
  const int n = snprintf(line, sizeof line, "%lld %lld %ld %ld %d\n",
                         (long long)usage.ru_utime.tv_sec * 1000000 + usage.ru_utime.tv_usec,
                         (long long)usage.ru_stime.tv_sec * 1000000 + usage.ru_stime.tv_usec,
                         usage.ru_maxrss, usage.ru_nvcsw,
                         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  if (n > 0 && write(report, line, (size_t)n) < 0) return 126;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
