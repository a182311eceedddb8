// SPDX-License-Identifier: MIT
#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char **environ;

namespace support
{
namespace
{

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what);
}

// "what subject: reason", the reason being the error of the call that just failed: errno is read
// before anything (building the message included) can change it.
std::string errno_message(const char *what, const std::string &subject = {})
{
    const int error = errno;
    return std::string(what) + (subject.empty() ? "" : " " + subject) + ": " + std::strerror(error);
}

// Fails with the error of the call that just failed.
[[noreturn]] void fail_errno(const char *what, const std::string &subject = {})
{
    fail(errno_message(what, subject));
}

// Writes all of `data`, however the kernel splits it; false with errno set on failure.
bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t count = write(fd, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count == 0)
                errno = EIO;
            return false;
        }
        data += count;
        size -= static_cast<size_t>(count);
    }
    return true;
}

// Closes the descriptors that are open, and leaves errno as it was, so that the failure that led
// here is the one reported.
void close_all(std::initializer_list<int> fds)
{
    const int error = errno;
    for (const int fd : fds)
        if (fd >= 0)
            close(fd);
    errno = error;
}

void remove_below(int dir_fd)
{
    DIR *dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        close(dir_fd);
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (unlinkat(dirfd(dir), name, 0) == 0)
            continue;
        // A directory: empty it through a descriptor, so that no path has to fit PATH_MAX.
        const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (child < 0)
            continue;
        fchmod(child, 0700);
        remove_below(child);
        unlinkat(dirfd(dir), name, AT_REMOVEDIR);
    }
    closedir(dir);
}

// Writes a one-line reason for the parent and ends the child.
[[noreturn]] void child_fail(int report_fd, const char *what)
{
    const std::string line = errno_message(what);
    write_all(report_fd, line.data(), line.size());
    _exit(127);
}

bool write_proc_file(const char *path, const std::string &text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = write_all(fd, text.data(), text.size());
    close_all({fd});
    return done;
}

// Enters a new user namespace, with a mount namespace of its own, in which the user and its group
// are root: the ids are read before the unshare, after which they are no one's until mapped, and
// setgroups is denied, as the kernel wants before it takes an unprivileged gid_map. Returns what
// failed, or nullptr; errno says why.
const char *enter_user_namespace_as_root()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return "unshare(CLONE_NEWUSER | CLONE_NEWNS)";
    if (!write_proc_file("/proc/self/setgroups", "deny") ||
        !write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return "mapping the user to root";
    return nullptr;
}

// Mounts made from now on stay in this mount namespace. Returns what failed, or nullptr.
const char *make_mounts_private()
{
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "making the mounts private";
    return nullptr;
}

// In the child: a private mount namespace, as root or as root of a new user namespace.
// Returns what failed, or nullptr.
const char *enter_private_namespace()
{
    if (geteuid() != 0) {
        if (const char *what = enter_user_namespace_as_root())
            return what;
    } else if (unshare(CLONE_NEWNS) != 0) {
        return "unshare(CLONE_NEWNS)";
    }
    return make_mounts_private();
}

// Debian's binfmt entry for an emulator: a binfmt.d line
// ":name:type:offset:magic:mask:interpreter:flags", or update-binfmts' "key value" lines. The
// magic and mask stay escaped as they are: the kernel reads the escapes itself.
struct BinfmtEntry {
    std::string offset, magic, mask;
};

BinfmtEntry read_binfmt(const std::string &path)
{
    const std::string text = read_file(path);
    BinfmtEntry entry;
    if (text.starts_with(":")) {
        std::vector<std::string> fields;
        size_t start = 1;
        for (size_t end; (end = text.find_first_of(":\n", start)) != std::string::npos;
             start = end + 1)
            fields.push_back(text.substr(start, end - start));
        if (fields.size() < 6 || fields[1] != "M")
            fail(path + ": not a binfmt.d line of magic type");
        entry = {fields[2], fields[3], fields[4]};
    } else {
        for (const auto &[key, value] : split_lines(text, ' ')) {
            if (key == "offset")
                entry.offset = value;
            else if (key == "magic")
                entry.magic = value;
            else if (key == "mask")
                entry.mask = value;
        }
    }
    if (entry.magic.empty() || entry.magic.find(':') != std::string::npos ||
        entry.mask.find(':') != std::string::npos)
        fail(path + ": no usable magic and mask");
    return entry;
}

// In a user namespace of its own: a binfmt_misc of its own (Linux 6.7 and later), in which the
// kernel hands what `entry` matches to `qemu`. Empty when that worked, otherwise why not.
std::string register_emulator(const std::string &qemu, const BinfmtEntry &entry)
{
    if (mount("binfmt_misc", "/proc/sys/fs/binfmt_misc", "binfmt_misc", 0, nullptr) != 0)
        return errno_message("mounting a binfmt_misc of its own");
    // F: the kernel opens the emulator now, so that it runs in chroots too.
    const std::string rule = ":launcher-test:M:" + entry.offset + ":" + entry.magic + ":" +
                             entry.mask + ":" + qemu + ":F";
    if (!write_proc_file("/proc/sys/fs/binfmt_misc/register", rule))
        return errno_message("registering", qemu);
    return "";
}

} // namespace

Fd::~Fd()
{
    if (fd_ >= 0)
        close(fd_);
}

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/launcher-test.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        fail_errno("mkdtemp", pattern);
    path_ = real_path(pattern);
}

TempDir::~TempDir()
{
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0)
        remove_below(fd);
    rmdir(path_.c_str());
}

void make_dir(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        fail_errno("mkdir", path);
}

void make_symlink(const std::string &target, const std::string &link)
{
    if (symlink(target.c_str(), link.c_str()) != 0)
        fail_errno("symlink", link);
}

void write_file(const std::string &path, const std::string &content, mode_t mode)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        fail_errno("create", path);
    if (!write_all(fd, content.data(), content.size()) || fchmod(fd, mode) != 0) {
        close_all({fd});
        fail_errno("write", path);
    }
    close(fd);
}

std::string read_file(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail_errno("open", path);
    std::string content;
    char chunk[65536];
    ssize_t count;
    while ((count = read(fd, chunk, sizeof chunk)) > 0)
        content.append(chunk, static_cast<size_t>(count));
    close_all({fd});
    if (count < 0)
        fail_errno("read", path);
    return content;
}

bool exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string real_path(const std::string &path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        fail_errno("realpath", path);
    return resolved;
}

const UnderTest &under_test()
{
    static const UnderTest tested = [] {
        const char *config = std::getenv("LAUNCHER_TEST_CONFIG");
        if (config == nullptr || *config == '\0')
            fail("LAUNCHER_TEST_CONFIG names no file that says which launcher to test (the build "
                 "writes one per architecture: tests/<arch>.conf)");
        UnderTest row;
        const std::pair<const char *, std::string *> keys[] = {
            {"launcher", &row.launcher}, {"unstripped", &row.unstripped},
            {"arch", &row.arch},         {"libc", &row.libc},
            {"elf", &row.elf},           {"align", &row.align},
            {"qemu", &row.qemu},         {"binfmt", &row.binfmt},
            {"emulator", &row.emulator}, {"oldest", &row.oldest},
            {"probe", &row.probe}};
        for (const auto &[key, value] : split_lines(read_file(config), '=')) {
            bool known = false;
            for (const auto &[name, field] : keys)
                if (key == name) {
                    *field = value;
                    known = true;
                }
            if (!known)
                fail(std::string(config) + ": not a line of a known key: " + key);
        }
        if (row.launcher.empty() || row.arch.empty() || row.elf.empty() || row.oldest.empty() ||
            row.probe.empty())
            fail(std::string(config) + " names no launcher, arch, elf, oldest or probe");
        return row;
    }();
    return tested;
}

ElfKind elf_kind(const std::string &line)
{
    std::istringstream fields(line);
    ElfKind kind;
    std::string order, flags;
    fields >> kind.bits >> order >> kind.machine >> flags;
    if (!flags.empty()) {
        const size_t equals = flags.find('=');
        if (equals == std::string::npos)
            fail("the elf line '" + line + "' has flags without MASK=VALUE");
        kind.flags_mask = std::stoull(flags.substr(0, equals), nullptr, 0);
        kind.flags_value = std::stoull(flags.substr(equals + 1), nullptr, 0);
    }
    if ((kind.bits != 32 && kind.bits != 64) || (order != "LSB" && order != "MSB") ||
        kind.machine == 0)
        fail("not an elf line of class, byte order and machine: '" + line + "'");
    kind.big_endian = order == "MSB";
    return kind;
}

bool skips_are_failures()
{
    const char *required = std::getenv("LAUNCHER_TESTS_FAIL_SKIPS");
    return required != nullptr && std::string(required) == "1";
}

std::string deploy(const std::string &dir, const std::string &script, const std::string &name)
{
    make_dir(dir);
    const std::string copy = dir + "/" + name;
    write_file(copy, read_file(launcher_path()), 0755);
    write_file(dir + "/launch.sh", script);
    return copy;
}

std::string enter_emulation()
{
    const UnderTest &row = under_test();
    if (row.qemu.empty())
        return "";
    if (access(row.qemu.c_str(), X_OK) != 0)
        return "no emulator " + row.qemu +
               " (Debian package qemu-user-static; from Debian 13 on, qemu-user)";
    BinfmtEntry entry;
    try {
        entry = read_binfmt(row.binfmt);
    } catch (const std::exception &error) {
        return error.what();
    }
    if (const char *what = enter_user_namespace_as_root())
        return errno_message(what);
    if (const char *what = make_mounts_private())
        return errno_message(what);
    return register_emulator(row.qemu, entry);
}

std::vector<std::string> oldest_cpu_env(std::vector<std::string> env)
{
    env.push_back("QEMU_CPU=" + under_test().oldest);
    env.push_back("QEMU_UNSET_ENV=QEMU_CPU,QEMU_UNSET_ENV");
    return env;
}

std::string sandbox_unavailable()
{
    static const std::string reason = [] {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            fail_errno("pipe");
        const pid_t pid = fork();
        if (pid < 0) {
            close_all({report[0], report[1]});
            fail_errno("fork");
        }
        if (pid == 0) {
            if (const char *what = enter_private_namespace())
                child_fail(report[1], what);
            _exit(0);
        }
        close(report[1]);
        char text[256];
        const ssize_t count = read(report[0], text, sizeof text);
        close(report[0]);
        int status;
        waitpid(pid, &status, 0);
        if (count > 0)
            return "no private mount namespace here: " +
                   std::string(text, static_cast<size_t>(count));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::string("no private mount namespace here: the probe child failed");
        return std::string();
    }();
    return reason;
}

namespace
{

// Both ends of a new pipe, closed on exec.
struct Pipe {
    Fd read_end, write_end;
};

Pipe make_pipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        fail_errno("pipe");
    return Pipe{Fd(ends[0]), Fd(ends[1])};
}

// Standard input: a file that holds all of `input`, read from its start.
Fd input_file(const std::string &input)
{
    Fd file(memfd_create("stdin", MFD_CLOEXEC));
    if (!file)
        fail_errno("memfd_create");
    if (!write_all(file.get(), input.data(), input.size()) || lseek(file.get(), 0, SEEK_SET) != 0)
        fail_errno("writing standard input");
    return file;
}

// The child's ends of its plumbing: its standard streams, and the write end of the report in
// which it says why it could not start. This process closes them once the child has them.
struct ChildEnds {
    Fd input, out, err, report;
};

// In the child: a private mount namespace whose root directory is the sandbox's root, with /proc
// bound in on request.
void enter_sandbox(const Sandbox &box, int report_fd)
{
    if (const char *what = enter_private_namespace())
        child_fail(report_fd, what);
    const std::string proc = box.root + "/proc";
    if (box.with_proc && ((mkdir(proc.c_str(), 0555) != 0 && errno != EEXIST) ||
                          mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0))
        child_fail(report_fd, "binding /proc");
    if (chroot(box.root.c_str()) != 0)
        child_fail(report_fd, "chroot");
}

// Executes the start's program by descriptor, through the PATH in its environment or by its path;
// returns only where that failed.
void execute(const Start &start, ExecVectors &exec)
{
    if (start.exec_fd >= 0) {
        syscall(SYS_execveat, start.exec_fd, "", exec.argv.data(), exec.envp.data(), AT_EMPTY_PATH);
    } else if (start.search_path) {
        environ = exec.envp.data();
        execvp(start.program.c_str(), exec.argv.data());
    } else {
        execve(start.program.c_str(), exec.argv.data(), exec.envp.data());
    }
}

// In the child: sets up what the start asks for and becomes its program, or reports why not.
[[noreturn]] void become_program(const Start &start, ExecVectors &exec, const ChildEnds &ends)
{
    const int report = ends.report.get();
    // A group of its own, so that whatever it starts can be ended with it.
    if (setpgid(0, 0) != 0)
        child_fail(report, "setpgid");
    if (dup2(ends.input.get(), 0) < 0 || dup2(ends.out.get(), 1) < 0 || dup2(ends.err.get(), 2) < 0)
        child_fail(report, "dup2");
    if (start.sandbox)
        enter_sandbox(*start.sandbox, report);
    if (chdir(start.cwd.c_str()) != 0)
        child_fail(report, "chdir");
    // Only the three standard streams and what prepare opens are handed on.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        child_fail(report, "close_range");
    if (start.prepare)
        start.prepare();
    execute(start, exec);
    child_fail(report, "exec");
}

// Forks the child that becomes the start's program, handing it `ends`, which this process closes
// as the call returns. Returns the child's id.
pid_t spawn(const Start &start, ExecVectors &exec, ChildEnds ends)
{
    const pid_t pid = fork();
    if (pid < 0)
        fail_errno("fork");
    if (pid == 0)
        become_program(start, exec, ends);
    return pid;
}

// Why the child could not start, as it reported; empty once it executed the program, which closed
// the report's write end.
std::string read_report(const Fd &report)
{
    char text[512];
    const ssize_t count = read(report.get(), text, sizeof text);
    return count > 0 ? std::string(text, static_cast<size_t>(count)) : "";
}

} // namespace

Process::Process(const Start &start)
{
    ExecVectors exec(start.argv.empty() ? std::vector{start.program} : start.argv,
                     under_test().qemu.empty() ? start.env : oldest_cpu_env(start.env));
    Pipe out = make_pipe(), err = make_pipe(), report = make_pipe();
    pid_ = spawn(start, exec,
                 {input_file(start.input), std::move(out.write_end), std::move(err.write_end),
                  std::move(report.write_end)});
    // Set from both sides, so that the group exists whichever runs first.
    setpgid(pid_, pid_);
    group_ = pid_;
    const std::string why = read_report(report.read_end);
    if (!why.empty()) {
        waitpid(pid_, nullptr, 0);
        fail("starting " + start.program + ": " + why);
    }
    out_fd_ = out.read_end.release();
    err_fd_ = err.read_end.release();
}

Process::~Process()
{
    if (group_ > 0)
        kill(-group_, SIGKILL);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
    if (out_fd_ >= 0)
        close(out_fd_);
    if (err_fd_ >= 0)
        close(err_fd_);
}

bool Process::pump(int timeout_ms)
{
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0)
        return false;
    std::string *sinks[2] = {&result_.out, &result_.err};
    int *owners[2] = {&out_fd_, &err_fd_};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0)
            continue;
        char chunk[65536];
        const ssize_t count = read(fds[i].fd, chunk, sizeof chunk);
        if (count > 0) {
            sinks[i]->append(chunk, static_cast<size_t>(count));
        } else {
            close(*owners[i]);
            *owners[i] = -1;
        }
    }
    return true;
}

const std::string &Process::read_until(const std::string &text)
{
    while (result_.out.find(text) == std::string::npos) {
        if (out_fd_ < 0 || !pump(10000))
            fail("standard output never showed '" + text + "', only '" + result_.out + "'");
    }
    return result_.out;
}

Result Process::wait()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        if (std::chrono::steady_clock::now() > deadline)
            fail("the started program ran past 60 seconds");
        pump(1000);
    }
    int status;
    if (waitpid(pid_, &status, 0) != pid_)
        fail_errno("waitpid");
    pid_ = -1;
    // Nothing it started outlives it.
    kill(-group_, SIGKILL);
    group_ = -1;
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result_;
}

std::vector<std::pair<std::string, std::string>> split_lines(const std::string &text,
                                                             char separator)
{
    std::vector<std::pair<std::string, std::string>> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const size_t at = line.find(separator);
        lines.emplace_back(line.substr(0, at), at == std::string::npos ? "" : line.substr(at + 1));
    }
    return lines;
}

std::vector<char *> c_strings(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (auto &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> plain_env()
{
    return {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C", "HOME=/nonexistent"};
}

} // namespace support
