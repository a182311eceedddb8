// SPDX-License-Identifier: MIT
// What the launcher costs, call by call: every system call from its first instruction to the
// hand-off, followed with ptrace, which reports each call's architecture with its number, so
// that one tracer follows an x86-64 and an i386 launcher alike. Under emulation ptrace would
// follow the emulator, so the launcher's calls are read from qemu's own log instead.
#include "support.h"
#include "syscall_names.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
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

// A null-terminated array of pointers of `width` bytes (4 in an i386 process) to strings.
std::vector<std::string> read_strings(pid_t pid, unsigned long long address, unsigned width)
{
    std::vector<std::string> strings;
    for (;; address += width) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKDATA, pid, address, nullptr);
        if (errno != 0)
            throw std::runtime_error("cannot read the tracee's memory");
        auto pointer = static_cast<unsigned long long>(word);
        if (width == 4)
            pointer &= 0xffffffffULL; // the word read on a little-endian machine starts with it
        if (pointer == 0)
            return strings;
        strings.push_back(read_string(pid, pointer));
    }
}

// What the launcher did from its first instruction until it executed the shell: the numbers of
// the calls, and the strings of the ones that matter, read at their entry.
struct CallTrace {
    std::vector<std::string> calls; // by name, as the traced process's architecture numbers them
    std::string readlink_path, chdir_path, exec_path;
    std::vector<std::string> exec_argv, exec_env;
};

// Empty where this process may trace its children, otherwise why not.
std::string ptrace_unavailable()
{
    const pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0)
        _exit(ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 1);
    int status;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "ptrace is not allowed here";
}

CallTrace trace_launcher(const std::string &launcher, const std::vector<std::string> &env)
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

    CallTrace trace;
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
        if (support::syscall_names(info.arch).empty())
            throw std::runtime_error("the tracer knows no call numbers of audit architecture " +
                                     std::to_string(info.arch));
        const std::string name = support::syscall_name(info.arch, info.entry.nr);
        const auto *args = info.entry.args;
        const unsigned width = support::pointer_size(info.arch);
        trace.calls.push_back(name);
        if (name == "readlink")
            trace.readlink_path = read_string(pid, args[0]);
        else if (name == "readlinkat")
            trace.readlink_path = read_string(pid, args[1]);
        else if (name == "chdir")
            trace.chdir_path = read_string(pid, args[0]);
        else if (name == "execve") {
            trace.exec_path = read_string(pid, args[0]);
            trace.exec_argv = read_strings(pid, args[1], width);
            trace.exec_env = read_strings(pid, args[2], width);
        }
    }
    return trace;
}

class Trace : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (!support::under_test().qemu.empty())
            GTEST_SKIP() << "ptrace would follow the emulator, not the launcher";
        const std::string why = ptrace_unavailable();
        if (!why.empty())
            LAUNCHER_SKIP_OR_FAIL(why);
    }
};

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const auto &name : names)
        text += ' ' + name;
    return text;
}

TEST_F(Trace, TheLaunchersOwnCallsAreReadlinkChdirAndExecveInThisOrder)
{
    TempDir tree;
    const std::string launcher = support::deploy(tree / "app", "");
    const std::vector<std::string> env = {"PATH=/bin", "KEPT=as it was", "EMPTY="};
    const auto trace = trace_launcher(launcher, env);

    const std::string names = joined(trace.calls);
    std::cout << "[ trace    ] " << trace.calls.size() << " system calls before the hand-off ("
              << support::under_test().libc << ", " << support::under_test().arch << "):" << names
              << "\n";

    ASSERT_GE(trace.calls.size(), 3U);
    const auto own = trace.calls.end() - 3;
    EXPECT_TRUE(own[0] == "readlink" || own[0] == "readlinkat") << names;
    EXPECT_EQ(own[1], "chdir") << names;
    EXPECT_EQ(own[2], "execve") << names;
    EXPECT_EQ(trace.readlink_path, "/proc/self/exe");
    EXPECT_EQ(trace.chdir_path, tree / "app");
    EXPECT_EQ(trace.exec_path, "/bin/sh");
    EXPECT_EQ(trace.exec_argv, (std::vector<std::string>{"sh", "./launch.sh"}));
    EXPECT_EQ(trace.exec_env, env);
}

// Calls the launcher must never make, by name: it allocates, opens and writes nothing.
const char *const forbidden_calls[] = {"brk",      "mmap",    "mmap2",    "mremap",      "open",
                                       "openat",   "openat2", "creat",    "write",       "writev",
                                       "pwrite64", "pwritev", "pwritev2", "memfd_create"};

// Against musl the whole start, the C library's own start-up included, is five calls: nothing
// allocates, opens or writes.
TEST_F(Trace, TheMuslBuildMakesAtMostFiveCallsAndNoneAllocatesOpensOrWrites)
{
    if (support::under_test().libc != "musl")
        GTEST_SKIP() << "a glibc build's start-up allocates";
    TempDir tree;
    const auto trace = trace_launcher(support::deploy(tree.path(), ""), {"PATH=/bin"});
    EXPECT_LE(trace.calls.size(), 5U) << joined(trace.calls);
    for (const auto &name : trace.calls)
        EXPECT_EQ(std::count(std::begin(forbidden_calls), std::end(forbidden_calls), name), 0)
            << "system call " << name;
}

// qemu's own log has one line a call: "PID name(arguments) = result", where the execve that
// succeeded has no result.
TEST(EmulatedTrace, TheLaunchersCallsAreReadlinkChdirAndExecveAndNoneAllocatesOpensOrWrites)
{
    const support::UnderTest &row = support::under_test();
    if (row.qemu.empty())
        GTEST_SKIP() << "this kernel runs the " << row.arch << " launcher itself";
    TempDir tree;
    const std::string launcher = support::deploy(tree / "app", "");
    Start start;
    start.program = row.qemu;
    start.argv = {row.qemu, "-strace", launcher, "ignored"};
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
    std::cout << "[ trace    ] " << calls.size() << " system calls before the hand-off ("
              << row.libc << ", " << row.arch << " under qemu):" << names << "\n";

    ASSERT_GE(calls.size(), 3U) << names;
    const auto own = calls.end() - 3;
    EXPECT_TRUE(own[0].starts_with("readlinkat(AT_FDCWD,\"/proc/self/exe\",") ||
                own[0].starts_with("readlink(\"/proc/self/exe\","))
        << own[0];
    EXPECT_EQ(own[1], "chdir(\"" + tree / "app" + "\") = 0");
    EXPECT_EQ(own[2], "execve(\"/bin/sh\",{\"sh\",\"./launch.sh\",NULL})");
    // Before them, musl's start-up: at most setting the thread pointer and set_tid_address.
    EXPECT_LE(calls.size(), 5U) << names;
    for (const char *forbidden : forbidden_calls)
        EXPECT_EQ((names + ' ').find(' ' + std::string(forbidden) + ' '), std::string::npos)
            << names;
}

} // namespace
