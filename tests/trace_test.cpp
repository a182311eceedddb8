// SPDX-License-Identifier: MIT
// What the launcher costs, call by call: every system call from its first instruction to the
// hand-off, followed with ptrace, which reports each call's architecture with its number, so
// that one tracer follows an x86-64 and an i386 launcher alike. Under emulation ptrace would
// follow the emulator, so the launcher's calls are read from qemu's own log instead.
#include "rows.h"
#include "support.h"
#include "syscall_names.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/audit.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

using support::Result;
using support::Start;
using support::TempDir;

namespace
{

std::string hex(uint32_t value)
{
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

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

// A null-terminated array of pointers of `width` bytes (4 in a 32-bit process) to strings.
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

// What the launcher did from its first instruction until it executed the shell or ended: its
// calls by name, as the traced process's architecture numbers them, each call's result (-errno
// on failure), the strings of the calls that matter, read at their entry, and, if it ended,
// its status and what it wrote.
struct CallTrace {
    std::vector<std::string> calls;
    std::vector<long long> results;
    std::string readlink_path, chdir_path, exec_path;
    std::vector<std::string> exec_argv, exec_env;
    int status = -1; // -1: it handed over to the shell
    std::string out, err;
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

// A child that does not outlive the object, however the trace ends: killed and reaped, unless it
// has ended and been reaped already.
class Child
{
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return pid_; }
    // Waits for it to stop or end, and returns the wait status; once it has ended it is reaped.
    int wait()
    {
        int status;
        if (waitpid(pid_, &status, 0) != pid_)
            throw std::runtime_error("lost the traced launcher");
        if (!WIFSTOPPED(status))
            pid_ = -1;
        return status;
    }

  private:
    pid_t pid_;
};

// How the traced child executes the launcher: by descriptor, with vectors built before the fork.
struct LauncherExec {
    LauncherExec(const std::string &launcher, const std::vector<std::string> &env)
        : vectors({launcher, "ignored"}, env), program(open(launcher.c_str(), O_PATH | O_CLOEXEC))
    {
    }

    const support::ExecVectors vectors;
    const support::Fd program;
};

// The launcher's standard output and error, each a file of its own.
struct Output {
    support::Fd out{memfd_create("out", MFD_CLOEXEC)};
    support::Fd err{memfd_create("err", MFD_CLOEXEC)};

    // What was written to `stream`, one of the two, read through a fresh description, from its
    // start.
    static std::string written(const support::Fd &stream)
    {
        return support::read_file("/proc/self/fd/" + std::to_string(stream.get()));
    }
};

// In the child: stops itself, so that the tracer is in place before the launcher's first
// instruction, runs `before_exec` and executes the launcher, with execveat, so that a seccomp
// filter that fails execve spares that start.
[[noreturn]] void become_tracee(const LauncherExec &exec, const Output &output,
                                const std::function<void()> &before_exec)
{
    if (dup2(output.out.get(), 1) < 0 || dup2(output.err.get(), 2) < 0 ||
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        _exit(126);
    raise(SIGSTOP);
    if (before_exec)
        before_exec();
    syscall(SYS_execveat, exec.program.get(), "", exec.vectors.argv.data(),
            exec.vectors.envp.data(), AT_EMPTY_PATH);
    _exit(127);
}

// Forks the child that becomes the launcher; returns its id.
pid_t start_tracee(const std::string &launcher, const std::vector<std::string> &env,
                   const Output &output, const std::function<void()> &before_exec)
{
    const LauncherExec exec(launcher, env);
    if (!exec.program || !output.out || !output.err)
        throw std::runtime_error("cannot open " + launcher + " or the output files");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        become_tracee(exec, output, before_exec);
    return pid;
}

// The child that becomes the launcher, traced: it stops itself before it executes the launcher, so
// that the trace begins at the launcher's first instruction, and `before_exec` runs in it just
// before that exec. It does not outlive the object.
class TracedLauncher
{
  public:
    TracedLauncher(const std::string &launcher, const std::vector<std::string> &env,
                   const std::function<void()> &before_exec)
        : child_(start_tracee(launcher, env, output_, before_exec))
    {
        const int status = child_.wait();
        if (!WIFSTOPPED(status) ||
            ptrace(PTRACE_SETOPTIONS, child_.pid(), nullptr,
                   PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0)
            throw std::runtime_error("cannot trace the launcher here");
    }

    pid_t pid() const { return child_.pid(); }
    // Resumes it, handing it `signal` (0: none), until it next stops, at an exec or a signal and,
    // with `at_calls`, at each call's entry and exit too, or ends; returns the wait status.
    int resume(bool at_calls, int signal)
    {
        ptrace(at_calls ? PTRACE_SYSCALL : PTRACE_CONT, child_.pid(), nullptr, signal);
        return child_.wait();
    }
    // What it wrote, once it has ended.
    std::string out() const { return Output::written(output_.out); }
    std::string err() const { return Output::written(output_.err); }

  private:
    const Output output_; // first: the child is started with it
    Child child_;
};

// The call a stopped tracee is entering or leaving, as ptrace decodes it from its registers.
__ptrace_syscall_info stopped_call(pid_t pid)
{
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0)
        throw std::runtime_error("PTRACE_GET_SYSCALL_INFO failed");
    return info;
}

// The name of the call being entered, as the launcher's architecture numbers it: that of its row,
// whose numbers the tracer must know.
std::string entered_call_name(const __ptrace_syscall_info &info)
{
    if (info.arch != support::audit_arch_under_test())
        throw std::runtime_error("the launcher runs as audit architecture " + hex(info.arch) +
                                 ", its row's elf line gives " +
                                 hex(support::audit_arch_under_test()));
    if (support::syscall_names(info.arch).empty())
        throw std::runtime_error("the tracer knows no call numbers of audit architecture " +
                                 hex(info.arch));
    return support::syscall_name(info.arch, info.entry.nr);
}

// Keeps the strings of the calls that matter, read from the tracee as it enters call `name`.
void record_strings(pid_t pid, const std::string &name, const __ptrace_syscall_info &info,
                    CallTrace &trace)
{
    const auto *args = info.entry.args;
    const unsigned width = support::pointer_size(info.arch);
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

// Adds to `trace` what a tracee stopped at a call shows: the call it enters, or the result of the
// one it leaves.
void record_call(pid_t pid, CallTrace &trace)
{
    const __ptrace_syscall_info info = stopped_call(pid);
    if (info.op == PTRACE_SYSCALL_INFO_EXIT && !trace.results.empty())
        trace.results.back() = info.exit.rval;
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY)
        return;
    const std::string name = entered_call_name(info);
    trace.calls.push_back(name);
    trace.results.push_back(0);
    record_strings(pid, name, info, trace);
}

// The trace of a launcher that ended, with wait status `status`, before it executed the shell.
CallTrace ended(CallTrace trace, int status, const TracedLauncher &launched)
{
    trace.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    trace.out = launched.out();
    trace.err = launched.err();
    return trace;
}

// Traces the launcher from its first instruction until it executes the shell or ends.
// `before_exec` runs in the child just before it executes the launcher.
CallTrace trace_launcher(const std::string &launcher, const std::vector<std::string> &env,
                         const std::function<void()> &before_exec = {})
{
    TracedLauncher launched(launcher, env, before_exec);
    CallTrace trace;
    int execs = 0;
    int deliver = 0;
    for (;;) {
        // Up to the launcher's own exec, only that event matters; then every call.
        const int status = launched.resume(execs > 0, deliver);
        deliver = 0;
        if (!WIFSTOPPED(status) && execs == 0)
            throw std::runtime_error("the traced child ended before it executed the launcher");
        if (!WIFSTOPPED(status))
            return ended(std::move(trace), status, launched);
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            if (++execs == 2)
                return trace; // the shell now owns the process
        } else if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            record_call(launched.pid(), trace);
        } else {
            deliver = WSTOPSIG(status);
        }
    }
}

class Trace : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (!support::under_test().qemu.empty())
            LAUNCHER_SKIP_OR_FAIL("ptrace would follow the emulator, not the launcher");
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

// Against musl the whole start, the C library's own start-up included, is at most five calls:
// nothing allocates, opens or writes.
TEST_F(Trace, TheMuslBuildMakesAtMostFiveCallsAndNoneAllocatesOpensOrWrites)
{
    if (support::under_test().libc != "musl")
        LAUNCHER_SKIP_OR_FAIL("a glibc build's start-up allocates");
    TempDir tree;
    const auto trace = trace_launcher(support::deploy(tree.path(), ""), {"PATH=/bin"});
    EXPECT_LE(trace.calls.size(), 5U) << joined(trace.calls);
    for (const auto &name : trace.calls)
        EXPECT_EQ(std::count(std::begin(forbidden_calls), std::end(forbidden_calls), name), 0)
            << "system call " << name;
}

// A seccomp filter that fails each call named in `names` with `error`, as the row's architecture
// numbers them; every other call, and every call of another architecture, goes through.
std::vector<sock_filter> failing_filter(const std::vector<std::string> &names, int error)
{
    const uint32_t arch = support::audit_arch_under_test();
    std::vector<uint32_t> numbers;
    for (const support::SyscallName &call : support::syscall_names(arch))
        if (std::find(names.begin(), names.end(), call.name) != names.end())
            numbers.push_back(static_cast<uint32_t>(call.number));
    if (numbers.empty())
        throw std::runtime_error("no call numbers of " + names[0] + " in audit architecture " +
                                 hex(arch));
    // [load arch] [not the row's: to allow] [load nr] [one test a number] [allow] [fail]
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 0, static_cast<uint8_t>(numbers.size() + 1)),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (size_t i = 0; i < numbers.size(); ++i)
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, numbers[i],
                                   static_cast<uint8_t>(numbers.size() - i), 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & 0xffff)));
    return program;
}

// Each of the launcher's own calls failing with an error the kernel really gives for it.
struct Failure {
    const char *name;
    std::vector<std::string> calls; // the names the call goes by
    int error;
};

void PrintTo(const Failure &failure, std::ostream *out)
{
    *out << failure.name;
}

class FailingCall : public Trace, public testing::WithParamInterface<Failure>
{
};

// The failed call is made once, and then the launcher only exits: its trace is that of a start
// in which nothing fails, cut after the failed call, and one exit. A retry, a fallback or any
// other call after the failure shows as a call too many.
TEST_P(FailingCall, EndsWithStatusOneSilentlyAndCallsNothingMore)
{
    TempDir tree;
    const std::string launcher = support::deploy(tree / "app", "echo ran\n");
    const std::vector<std::string> succeeded = trace_launcher(launcher, {"PATH=/bin"}).calls;
    ASSERT_GE(succeeded.size(), 3U);
    const auto &calls = GetParam().calls;
    const auto own =
        std::find_first_of(succeeded.end() - 3, succeeded.end(), calls.begin(), calls.end());
    ASSERT_NE(own, succeeded.end()) << "a start makes no " << calls[0] << ":" << joined(succeeded);
    const auto failed_at = static_cast<size_t>(own - succeeded.begin());
    const std::vector<sock_filter> filter = failing_filter(GetParam().calls, GetParam().error);
    const auto trace = trace_launcher(launcher, {"PATH=/bin"}, [&filter] {
        const sock_fprog program = {static_cast<unsigned short>(filter.size()),
                                    const_cast<sock_filter *>(filter.data())};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(125);
    });
    const std::string names = joined(trace.calls);
    EXPECT_EQ(trace.status, 1) << names;
    EXPECT_EQ(trace.out, "");
    EXPECT_EQ(trace.err, "");
    ASSERT_EQ(trace.calls.size(), failed_at + 2)
        << "a start that fails nothing:" << joined(succeeded) << "\nthis one:" << names;
    EXPECT_TRUE(std::equal(succeeded.begin(), own + 1, trace.calls.begin())) << names;
    EXPECT_EQ(trace.results[failed_at], -GetParam().error) << names;
    EXPECT_TRUE(trace.calls.back() == "exit_group" || trace.calls.back() == "exit") << names;
}

const std::vector<std::string> readlink_calls = {"readlink", "readlinkat"};
INSTANTIATE_TEST_SUITE_P(Failures, FailingCall,
                         testing::Values(Failure{"readlink_EACCES", readlink_calls, EACCES},
                                         Failure{"readlink_ENOENT", readlink_calls, ENOENT},
                                         Failure{"readlink_EIO", readlink_calls, EIO},
                                         Failure{"chdir_EACCES", {"chdir"}, EACCES},
                                         Failure{"chdir_ENOENT", {"chdir"}, ENOENT},
                                         Failure{"chdir_ENOTDIR", {"chdir"}, ENOTDIR},
                                         Failure{"chdir_ENOMEM", {"chdir"}, ENOMEM},
                                         Failure{"execve_E2BIG", {"execve"}, E2BIG},
                                         Failure{"execve_ENOMEM", {"execve"}, ENOMEM},
                                         Failure{"execve_EACCES", {"execve"}, EACCES},
                                         Failure{"execve_ENOEXEC", {"execve"}, ENOEXEC},
                                         Failure{"execve_ETXTBSY", {"execve"}, ETXTBSY}),
                         [](const auto &info) { return std::string(info.param.name); });

// The argument space exhausted for real: with a 512 KiB stack the kernel allows a quarter of it
// for arguments and environment. Started as "./launcher" with the single argument "", the
// launcher's own exec needs a few dozen bytes less than the shell's ("/bin/sh", "sh",
// "./launch.sh" and one more pointer), so an environment padded into that window lets the
// launcher start but not the shell. The window is found by search.
TEST(ArgumentSpace, ExhaustedByTheShellsExecEndsWithStatusOneAndNothingPrinted)
{
    TempDir tree;
    support::deploy(tree.path(), "echo ran\n");
    // The result of a start with `pad` bytes of environment, or none if the launcher itself
    // could not be executed.
    const auto start_padded = [&tree](size_t pad) -> std::optional<Result> {
        Start start;
        start.program = "./launcher";
        start.argv = {""};
        start.cwd = tree.path();
        const size_t first = std::min<size_t>(pad, 100000); // one string may hold 128 KiB at most
        start.env = {"PAD1=" + std::string(first, 'x'), "PAD2=" + std::string(pad - first, 'x')};
        start.prepare = [] {
            rlimit limit;
            getrlimit(RLIMIT_STACK, &limit);
            limit.rlim_cur = 512 * 1024;
            setrlimit(RLIMIT_STACK, &limit);
        };
        try {
            return support::run(start);
        } catch (const std::runtime_error &error) {
            if (std::string(error.what()).find(std::strerror(E2BIG)) == std::string::npos)
                throw;
            return std::nullopt;
        }
    };
    // The largest pad for which `holds` is true, between a pad known to hold and one not to.
    const auto largest = [](size_t holds, size_t fails, const auto &predicate) {
        while (fails - holds > 1) {
            const size_t middle = holds + (fails - holds) / 2;
            (predicate(middle) ? holds : fails) = middle;
        }
        return holds;
    };
    const auto ran = [&](size_t pad) {
        const auto result = start_padded(pad);
        return result && result->out == "ran\n";
    };
    const size_t launcher_fits =
        largest(0, 200000, [&](size_t pad) { return start_padded(pad).has_value(); });
    const size_t shell_fits = largest(0, launcher_fits, ran);
    std::cout << "[ args     ] the launcher's exec fits up to " << launcher_fits
              << " bytes of environment, the shell's up to " << shell_fits << "\n";
    ASSERT_GT(launcher_fits, 100000U);
    EXPECT_GT(launcher_fits - shell_fits, 0U);
    EXPECT_LE(launcher_fits - shell_fits, 64U) << "no window of a few dozen bytes";

    const auto exhausted = start_padded(launcher_fits);
    ASSERT_TRUE(exhausted.has_value());
    EXPECT_EQ(exhausted->status, 1);
    EXPECT_EQ(exhausted->out, "");
    EXPECT_EQ(exhausted->err, "");
    const auto fitting = start_padded(shell_fits);
    ASSERT_TRUE(fitting.has_value());
    EXPECT_EQ(fitting->out, "ran\n");
    EXPECT_EQ(fitting->status, 0);
}

// Every row of the architecture table with its ELF field there, and the constant the kernel's
// <linux/audit.h> has for its processes, which its AUDIT field names (the build writes rows.h
// from the table).
struct AuditRow {
    const char *arch;
    const char *elf;
    uint32_t audit_arch;
};

#define LAUNCHER_AUDIT_ROW(arch, elf, audit) AuditRow{arch, elf, AUDIT_ARCH_##audit},
const AuditRow audit_rows[] = {LAUNCHER_ROWS(LAUNCHER_AUDIT_ROW)};
#undef LAUNCHER_AUDIT_ROW

// The tracer and the failure table know a row's architecture from its elf line alone, so that
// they work natively on every row's machine; the row under test is checked by its own line.
TEST(AuditArchitecture, DerivedFromEachRowsElfLineIsTheKernelsConstant)
{
    for (const AuditRow &row : audit_rows)
        EXPECT_EQ(hex(support::audit_arch(support::elf_kind(row.elf))), hex(row.audit_arch))
            << row.arch;
    const support::UnderTest &tested = support::under_test();
    const auto known =
        std::find_if(std::begin(audit_rows), std::end(audit_rows),
                     [&tested](const AuditRow &row) { return row.arch == tested.arch; });
    ASSERT_NE(known, std::end(audit_rows))
        << "no kernel constant known for the row " << tested.arch;
    EXPECT_EQ(hex(support::audit_arch_under_test()), hex(known->audit_arch)) << tested.elf;
}

// qemu's own log has one line a call: "PID name(arguments) = result", where the execve that
// succeeded has no result.
TEST(EmulatedTrace, TheLaunchersCallsAreReadlinkChdirAndExecveAndNoneAllocatesOpensOrWrites)
{
    const support::UnderTest &row = support::under_test();
    if (row.qemu.empty())
        LAUNCHER_SKIP_OR_FAIL("this kernel runs the " + row.arch + " launcher itself");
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
