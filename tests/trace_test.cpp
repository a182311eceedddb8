// SPDX-License-Identifier: MIT
// What the launcher costs, call by call: every system call from its first instruction to the
// hand-off, followed with ptrace.
#include "support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <stdexcept>

using support::Result;
using support::Start;
using support::TempDir;

namespace
{

std::string read_string(pid_t pid, unsigned long long address)
{
    std::string text;
    while (text.size() < 65536) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKDATA, pid, address + text.size(), nullptr);
        if (errno != 0)
            throw std::runtime_error("cannot read the tracee's memory");
        const auto *bytes = reinterpret_cast<const char *>(&word);
        for (size_t i = 0; i < sizeof word; ++i) {
            if (bytes[i] == '\0')
                return text;
            text += bytes[i];
        }
    }
    return text;
}

std::vector<std::string> read_strings(pid_t pid, unsigned long long address)
{
    std::vector<std::string> strings;
    for (;; address += sizeof(long)) {
        errno = 0;
        const long pointer = ptrace(PTRACE_PEEKDATA, pid, address, nullptr);
        if (errno != 0)
            throw std::runtime_error("cannot read the tracee's memory");
        if (pointer == 0)
            return strings;
        strings.push_back(read_string(pid, static_cast<unsigned long long>(pointer)));
    }
}

// What the launcher did from its first instruction until it executed the shell: the numbers of
// the calls, and the strings of the ones that matter, read at their entry.
struct Trace {
    std::vector<unsigned long long> calls;
    std::string readlink_path, chdir_path, exec_path;
    std::vector<std::string> exec_argv, exec_env;
};

Trace trace_launcher(const std::string &launcher, const std::vector<std::string> &env)
{
    std::vector<std::string> args = {launcher, "ignored"};
    std::vector<std::string> environment = env;
    const std::vector<char *> argv = support::c_strings(args);
    const std::vector<char *> envp = support::c_strings(environment);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The tracee stops itself, so the tracer is in place before the launcher's first
        // instruction.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        execve(launcher.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // However the trace ends, the tracee does not outlive it.
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    int status;
    waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, pid, nullptr,
               PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0)
        throw std::runtime_error("cannot trace the launcher here");

    Trace trace;
    int execs = 0;
    int deliver = 0;
    for (;;) {
        // Up to the launcher's own exec, only that event matters; then every call.
        ptrace(execs == 0 ? PTRACE_CONT : PTRACE_SYSCALL, pid, nullptr, deliver);
        deliver = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
            break; // the launcher ended without handing over
        const int event = status >> 8;
        if (event == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            if (++execs == 2)
                break; // the shell now owns the process
            continue;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0)
            throw std::runtime_error("PTRACE_GET_SYSCALL_INFO failed");
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        const auto number = info.entry.nr;
        const auto *args = info.entry.args;
        trace.calls.push_back(number);
        if (number == SYS_readlink)
            trace.readlink_path = read_string(pid, args[0]);
        else if (number == SYS_readlinkat)
            trace.readlink_path = read_string(pid, args[1]);
        else if (number == SYS_chdir)
            trace.chdir_path = read_string(pid, args[0]);
        else if (number == SYS_execve) {
            trace.exec_path = read_string(pid, args[0]);
            trace.exec_argv = read_strings(pid, args[1]);
            trace.exec_env = read_strings(pid, args[2]);
        }
    }
    return trace;
}

std::string name_of(unsigned long long number)
{
    switch (number) {
    case SYS_arch_prctl:
        return "arch_prctl";
    case SYS_set_tid_address:
        return "set_tid_address";
    case SYS_readlink:
        return "readlink";
    case SYS_readlinkat:
        return "readlinkat";
    case SYS_chdir:
        return "chdir";
    case SYS_execve:
        return "execve";
    default:
        return std::to_string(number); // by number: not one the launcher should make
    }
}

TEST(Trace, TheLaunchersOwnCallsAreReadlinkChdirAndExecveInThisOrder)
{
    TempDir tree;
    const std::string launcher = support::deploy(tree / "app", "");
    const std::vector<std::string> env = {"PATH=/bin", "KEPT=as it was", "EMPTY="};
    const Trace trace = trace_launcher(launcher, env);

    std::string names;
    for (const auto number : trace.calls) {
        names += ' ';
        names += name_of(number);
    }
    std::cout << "[ trace    ] " << trace.calls.size() << " system calls before the hand-off ("
              << LAUNCHER_LIBC << "):" << names << "\n";

    ASSERT_GE(trace.calls.size(), 3U);
    const auto *own = &trace.calls[trace.calls.size() - 3];
    EXPECT_TRUE(own[0] == SYS_readlink || own[0] == SYS_readlinkat) << names;
    EXPECT_EQ(own[1], SYS_chdir) << names;
    EXPECT_EQ(own[2], SYS_execve) << names;
    EXPECT_EQ(trace.readlink_path, "/proc/self/exe");
    EXPECT_EQ(trace.chdir_path, tree / "app");
    EXPECT_EQ(trace.exec_path, "/bin/sh");
    EXPECT_EQ(trace.exec_argv, (std::vector<std::string>{"sh", "./launch.sh"}));
    EXPECT_EQ(trace.exec_env, env);
}

#if LAUNCHER_LIBC_MUSL
// Against musl the whole start, the C library's own start-up included, is five calls: nothing
// allocates, opens or writes.
TEST(Trace, TheMuslBuildMakesAtMostFiveCallsAndNoneAllocatesOpensOrWrites)
{
    TempDir tree;
    const Trace trace = trace_launcher(support::deploy(tree.path(), ""), {"PATH=/bin"});
    EXPECT_LE(trace.calls.size(), 5U);
    const unsigned long long forbidden[] = {
        SYS_brk,   SYS_mmap,   SYS_mremap,   SYS_open,    SYS_openat,   SYS_openat2,     SYS_creat,
        SYS_write, SYS_writev, SYS_pwrite64, SYS_pwritev, SYS_pwritev2, SYS_memfd_create};
    for (const auto number : trace.calls)
        EXPECT_EQ(std::count(std::begin(forbidden), std::end(forbidden), number), 0)
            << "system call " << name_of(number);
}
#endif

#ifdef QEMU_PATH
// Under emulation ptrace would follow qemu, so the launcher's calls are read from qemu's own log,
// one line a call: "PID name(arguments) = result", where the execve that succeeded has no result.
TEST(EmulatedTrace, TheLaunchersCallsAreReadlinkatChdirAndExecveAndNoneAllocatesOpensOrWrites)
{
    TempDir tree;
    const std::string launcher = support::deploy(tree / "app", "");
    Start start;
    start.program = QEMU_PATH;
    start.argv = {"qemu-aarch64-static", "-strace", launcher, "ignored"};
    start.env = {"PATH=/bin", "KEPT=as it was"};
    const Result result = support::run(start);
    ASSERT_EQ(result.status, 0) << result.err;

    std::vector<std::string> calls;
    std::string names;
    std::istringstream log(result.err);
    for (std::string line; std::getline(log, line);) {
        const size_t space = line.find(' ');
        const size_t paren = line.find('(');
        ASSERT_TRUE(space != std::string::npos && paren != std::string::npos && space < paren)
            << "not a call in qemu's log: " << line;
        calls.push_back(line.substr(space + 1));
        names += ' ' + line.substr(space + 1, paren - space - 1);
    }
    std::cout << "[ trace    ] " << calls.size()
              << " system calls before the hand-off (musl, aarch64 under qemu):" << names << "\n";

    ASSERT_GE(calls.size(), 3U) << names;
    const auto own = calls.end() - 3;
    EXPECT_TRUE(own[0].starts_with("readlinkat(AT_FDCWD,\"/proc/self/exe\",")) << own[0];
    EXPECT_EQ(own[1], "chdir(\"" + tree / "app" + "\") = 0");
    EXPECT_EQ(own[2], "execve(\"/bin/sh\",{\"sh\",\"./launch.sh\",NULL})");
    // Before them, musl's start-up: set_tid_address alone (aarch64 sets its thread pointer
    // without a call).
    EXPECT_LE(calls.size(), 4U) << names;
    for (const char *forbidden : {" brk", " mmap", " mremap", " openat", " write", " pwrite"})
        EXPECT_EQ((names + ' ').find(std::string(forbidden) + ' '), std::string::npos) << names;
}
#endif

} // namespace
