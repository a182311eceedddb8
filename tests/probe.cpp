// SPDX-License-Identifier: MIT
// probe: stands in for /bin/sh and reports, one item a line, the process state it was handed:
//   fd N           an open file descriptor
//   arg HEX        an argument, argument zero first, hex-encoded
//   cwd HEX        the working directory
//   env HEX        an environment entry
//   umask OCTAL
//   blocked N      a blocked signal
//   ignored N      a signal whose disposition is SIG_IGN
//   limit R S H    resource limit R with its soft and hard value
// A real shell resets some of this at start-up; the probe looks before anything can change it.
// Built like the launcher (static, no C++ runtime), so it runs in a bare root.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace
{

char out[65536];
size_t used;

void flush()
{
    size_t done = 0;
    while (done < used) {
        const ssize_t count = write(1, out + done, used - done);
        if (count <= 0)
            _exit(125);
        done += static_cast<size_t>(count);
    }
    used = 0;
}

void put(const char *text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (used == sizeof out)
            flush();
        out[used++] = text[i];
    }
}

void put_line(const char *format, unsigned long long a, unsigned long long b = 0,
              unsigned long long c = 0)
{
    char line[128];
    const int length = snprintf(line, sizeof line, format, a, b, c);
    put(line, static_cast<size_t>(length));
}

void put_hex(const char *key, const char *bytes)
{
    static const char digits[] = "0123456789abcdef";
    put(key, strlen(key));
    put(" ", 1);
    for (const char *p = bytes; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        put(&digits[byte >> 4], 1);
        put(&digits[byte & 15], 1);
    }
    put("\n", 1);
}

} // namespace

int main(int, char **argv)
{
    // Descriptors first, before anything the probe does could open one.
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            put_line("fd %llu\n", static_cast<unsigned long long>(fd));
    for (char **arg = argv; *arg != nullptr; ++arg)
        put_hex("arg", *arg);
    char cwd[4096];
    put_hex("cwd", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
    for (char **entry = environ; *entry != nullptr; ++entry)
        put_hex("env", *entry);
    const mode_t mask = umask(0);
    put_line("umask %llo\n", mask);
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    for (int sig = 1; sig < 65; ++sig) {
        if (sigismember(&blocked, sig) == 1)
            put_line("blocked %llu\n", static_cast<unsigned long long>(sig));
        struct sigaction action;
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            put_line("ignored %llu\n", static_cast<unsigned long long>(sig));
    }
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
        struct rlimit limit;
        if (getrlimit(resource, &limit) == 0)
            put_line("limit %llu %llu %llu\n", static_cast<unsigned long long>(resource),
                     limit.rlim_cur, limit.rlim_max);
    }
    flush();
    return 0;
}
