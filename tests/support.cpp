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
    throw std::runtime_error(what + ": " + std::strerror(errno));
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
    const std::string line = std::string(what) + ": " + std::strerror(errno);
    [[maybe_unused]] const auto written = write(report_fd, line.data(), line.size());
    _exit(127);
}

bool write_proc_file(const char *path, const std::string &text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return done;
}

// In the child: a private mount namespace, as root or as root of a new user namespace.
// Returns what failed, or nullptr.
const char *enter_private_namespace()
{
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0)
            return "unshare(CLONE_NEWNS)";
    } else {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return "unshare(CLONE_NEWUSER | CLONE_NEWNS)";
        if (!write_proc_file("/proc/self/setgroups", "deny") ||
            !write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "mapping the user to root";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "making the mounts private";
    return nullptr;
}

} // namespace

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/launcher-test.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp " + pattern);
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
        fail("mkdir " + path);
}

void make_symlink(const std::string &target, const std::string &link)
{
    if (symlink(target.c_str(), link.c_str()) != 0)
        fail("symlink " + link);
}

void write_file(const std::string &path, const std::string &content, mode_t mode)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        fail("create " + path);
    const bool written =
        write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    const bool modeset = fchmod(fd, mode) == 0;
    close(fd);
    if (!written || !modeset)
        fail("write " + path);
}

std::string read_file(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("open " + path);
    std::string content;
    char chunk[65536];
    ssize_t count;
    while ((count = read(fd, chunk, sizeof chunk)) > 0)
        content.append(chunk, static_cast<size_t>(count));
    close(fd);
    if (count < 0)
        fail("read " + path);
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
        fail("realpath " + path);
    return resolved;
}

const std::string &launcher_path()
{
    static const std::string path = LAUNCHER_PATH;
    return path;
}

std::string deploy(const std::string &dir, const std::string &script, const std::string &name)
{
    make_dir(dir);
    const std::string copy = dir + "/" + name;
    write_file(copy, read_file(launcher_path()), 0755);
    write_file(dir + "/launch.sh", script);
    return copy;
}

std::string sandbox_unavailable()
{
    static const std::string reason = [] {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            fail("pipe");
        const pid_t pid = fork();
        if (pid < 0)
            fail("fork");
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

Process::Process(const Start &start)
{
    std::vector<std::string> args = start.argv.empty() ? std::vector{start.program} : start.argv;
    std::vector<std::string> env = start.env;
    std::vector<char *> argv = c_strings(args);
    std::vector<char *> envp = c_strings(env);

    const int input = memfd_create("stdin", MFD_CLOEXEC);
    if (input < 0)
        fail("memfd_create");
    if (write(input, start.input.data(), start.input.size()) !=
            static_cast<ssize_t>(start.input.size()) ||
        lseek(input, 0, SEEK_SET) != 0)
        fail("writing standard input");
    int out[2], err[2], report[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0)
        fail("pipe");

    pid_ = fork();
    if (pid_ < 0)
        fail("fork");
    if (pid_ == 0) {
        if (dup2(input, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            child_fail(report[1], "dup2");
        if (start.sandbox) {
            const Sandbox &box = *start.sandbox;
            if (const char *what = enter_private_namespace())
                child_fail(report[1], what);
            const std::string proc = box.root + "/proc";
            if (box.with_proc &&
                ((mkdir(proc.c_str(), 0555) != 0 && errno != EEXIST) ||
                 mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0))
                child_fail(report[1], "binding /proc");
            if (chroot(box.root.c_str()) != 0)
                child_fail(report[1], "chroot");
        }
        if (chdir(start.cwd.c_str()) != 0)
            child_fail(report[1], "chdir");
        // Only the three standard streams and what prepare opens are handed on.
        if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            child_fail(report[1], "close_range");
        if (start.prepare)
            start.prepare();
        if (start.exec_fd >= 0) {
            syscall(SYS_execveat, start.exec_fd, "", argv.data(), envp.data(), AT_EMPTY_PATH);
        } else if (start.search_path) {
            environ = envp.data();
            execvp(start.program.c_str(), argv.data());
        } else {
            execve(start.program.c_str(), argv.data(), envp.data());
        }
        child_fail(report[1], "exec");
    }

    close(input);
    close(out[1]);
    close(err[1]);
    close(report[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    char text[512];
    const ssize_t count = read(report[0], text, sizeof text);
    close(report[0]);
    if (count > 0) {
        waitpid(pid_, nullptr, 0);
        close(out_fd_);
        close(err_fd_);
        throw std::runtime_error("starting " + start.program + ": " +
                                 std::string(text, static_cast<size_t>(count)));
    }
}

Process::~Process()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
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
            throw std::runtime_error("standard output never showed '" + text + "', only '" +
                                     result_.out + "'");
    }
    return result_.out;
}

Result Process::wait()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the started program ran past 60 seconds");
        pump(1000);
    }
    int status;
    if (waitpid(pid_, &status, 0) != pid_)
        fail("waitpid");
    pid_ = -1;
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result_;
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
