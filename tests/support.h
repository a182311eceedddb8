// SPDX-License-Identifier: MIT
// Test support: throwaway directory trees, deployments of the launcher, and starting a program
// exactly as a caller would (argument zero, arguments, environment, working directory and
// descriptors all chosen by the test) while capturing its output and status.
//
// The launcher under test is named at run time: LAUNCHER_TEST_CONFIG is the path of a file of
// key=value lines (those of UnderTest below) that the build writes for each architecture, so
// that one build of the suite tests every architecture's stub.
//
// Failures of the support itself throw std::runtime_error with a one-line reason, which
// GoogleTest reports as a failed test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support
{

// A fresh directory under $TMPDIR (or /tmp), given by its canonical path and removed with all
// that lies below it, however deep, when the object goes.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void make_dir(const std::string &path);
void make_symlink(const std::string &target, const std::string &link);
void write_file(const std::string &path, const std::string &content, mode_t mode = 0644);
std::string read_file(const std::string &path);
bool exists(const std::string &path);
std::string real_path(const std::string &path);
// Each line of `text` split at its first `separator` into a key and a value (empty where the
// line has no separator).
std::vector<std::pair<std::string, std::string>> split_lines(const std::string &text,
                                                             char separator);

// The stub under test and what its row of the architecture table says about it.
struct UnderTest {
    std::string launcher;   // the stub's path
    std::string unstripped; // the same link with its symbols and relocations, beside it
    std::string arch;       // Debian's name of its architecture
    std::string libc;       // musl or glibc
    std::string elf;        // ELF class, byte order, machine and optionally FLAGSMASK=VALUE
    std::string align;      // the LOAD alignment its row asks for
    std::string qemu;       // the static emulator that runs it; empty: this kernel runs it
    std::string binfmt;     // Debian's binfmt file for that emulator
    std::string emulator;   // this machine's static qemu for the row, for a native row too;
                            // empty where none is installed
    std::string oldest;     // qemu's model of the oldest CPU the row runs on
    std::string probe;      // the stand-in for /bin/sh, built for this machine
};
const UnderTest &under_test();
inline const std::string &launcher_path()
{
    return under_test().launcher;
}

// A row's elf line, "64 LSB 62" or "32 LSB 40 0xff000600=0x05000400": ELF class, byte order and
// machine, then the e_flags bits that tell the ABI apart (none: mask and value 0).
struct ElfKind {
    unsigned bits = 0; // 32 or 64
    bool big_endian = false;
    uint64_t machine = 0;
    uint64_t flags_mask = 0, flags_value = 0;
};
ElfKind elf_kind(const std::string &line);

// Every case skips through this, and only where the machine lacks what it needs (a sandbox,
// ptrace, an emulator); the build registers no case for a row it cannot apply to. Under
// LAUNCHER_TESTS_FAIL_SKIPS=1 every skip is a failure instead. Called in a case, its fixture's
// SetUp or a listener's OnTestStart, never in an environment's SetUp, where a skip stops every
// case unreported, which ctest counts as passed, and a failure marks every case skipped.
bool skips_are_failures();
#define LAUNCHER_SKIP_OR_FAIL(why)                                                                 \
    do {                                                                                           \
        if (support::skips_are_failures())                                                         \
            FAIL() << (why) << " (and LAUNCHER_TESTS_FAIL_SKIPS=1)";                               \
        GTEST_SKIP() << (why);                                                                     \
    } while (0)

// A descriptor, closed when the object goes, unless it was handed on.
class Fd
{
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd();
    Fd(Fd &&other) noexcept : fd_(other.release()) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor on to the caller, who closes it from now on.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Enters a user and mount namespace of this process's own, with a binfmt_misc in which the kernel
// hands the stub's architecture to its emulator, so that every start in the suite runs it as it
// runs a native one. The machine's own binfmt settings are untouched. Empty when that worked,
// otherwise why not. Must be called while the process has one thread.
std::string enter_emulation();
// `env` with what tells qemu-user to emulate the row's oldest CPU (QEMU_CPU) and to hand the
// program it runs `env` alone (QEMU_UNSET_ENV, which removes both), so that what the stub and
// the script see is the caller's environment, unchanged.
std::vector<std::string> oldest_cpu_env(std::vector<std::string> env);
// Puts a copy of the launcher, named `name`, and `script` as launch.sh into `dir` (created if
// missing); returns the copy's path.
std::string deploy(const std::string &dir, const std::string &script,
                   const std::string &name = "launcher");

// Runs the start inside a private mount namespace with `root` as its root directory, as root
// itself or in a user namespace that maps the caller to root. /proc is bound in on request.
// Nothing is mounted outside the child, and its mounts vanish with it.
struct Sandbox {
    std::string root;
    bool with_proc = false;
};
// Empty when sandboxes can be made here, otherwise why not.
std::string sandbox_unavailable();

struct Start {
    std::string program;           // path to execute, relative to cwd unless absolute
    std::vector<std::string> argv; // argument vector with argument zero; empty: just program
    // The environment, entry by entry, as execve takes it. Under emulation it is handed on with
    // oldest_cpu_env(), so that every emulated start runs on the row's oldest CPU.
    std::vector<std::string> env;
    std::string cwd = "/";         // working directory of the caller (inside the sandbox root)
    std::string input;             // all of standard input
    bool search_path = false;      // find program through the PATH in env, as a shell does
    int exec_fd = -1;              // execute this descriptor instead of program
    std::function<void()> prepare; // runs in the child just before the exec
    std::optional<Sandbox> sandbox;
};

struct Result {
    int status = -1; // exit status, or 128 + the signal that ended the process
    std::string out;
    std::string err;
};

// A started program, in a process group of its own. The destructor kills the whole group and
// reaps the program if it was not waited for; waiting kills what it left behind in its group.
class Process
{
  public:
    explicit Process(const Start &start);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    pid_t pid() const { return pid_; }
    // Reads standard output until it holds `text`; returns all read so far.
    const std::string &read_until(const std::string &text);
    // Reads both outputs to their end and reaps the process.
    Result wait();

  private:
    bool pump(int timeout_ms);

    pid_t pid_ = -1;
    pid_t group_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    Result result_;
};

inline Result run(const Start &start)
{
    return Process(start).wait();
}

// Pointers to the strings, null-terminated, as execve takes them; valid while `strings` lives.
std::vector<char *> c_strings(std::vector<std::string> &strings);

// An argument vector and an environment as execve takes them, over strings of their own.
struct ExecVectors {
    ExecVectors(std::vector<std::string> arguments, std::vector<std::string> environment)
        : args(std::move(arguments)), env(std::move(environment))
    {
    }
    ExecVectors(const ExecVectors &) = delete;
    ExecVectors &operator=(const ExecVectors &) = delete;

    std::vector<std::string> args, env; // first: argv and envp point into them
    std::vector<char *> argv = c_strings(args), envp = c_strings(env);
};

// A plain environment for starts that do not care about it.
std::vector<std::string> plain_env();

} // namespace support
