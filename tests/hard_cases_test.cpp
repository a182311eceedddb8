// SPDX-License-Identifier: MIT
// The cases users meet in containers and chroots, built for real: bare roots in private mount
// namespaces (with or without /proc, with or without a /bin/sh), paths at the length limit,
// an executable whose directory is gone, and the process state handed on to the shell, which
// the probe reports because a real shell resets part of it at start-up.
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

using support::Result;
using support::Sandbox;
using support::Start;
using support::TempDir;

namespace
{

const char *const decoy_script = "echo decoy ran\n";

// A bare root: the launcher and a launch.sh at its top, the probe as /bin/sh (or no /bin/sh,
// or one that cannot be executed), and nothing else: no C library, no /proc unless asked for.
class BareRoot : public testing::Test
{
  protected:
    void SetUp() override
    {
        const std::string why = support::sandbox_unavailable();
        if (!why.empty())
            LAUNCHER_SKIP_OR_FAIL(why);
    }

    // shell_mode 0: no /bin/sh at all.
    Start prepare_root(bool with_proc, mode_t shell_mode = 0755)
    {
        support::deploy(root, "echo launch.sh ran\n");
        support::make_dir(root + "/home");
        support::write_file(root + "/home/launch.sh", decoy_script);
        if (shell_mode != 0) {
            support::make_dir(root + "/bin");
            support::write_file(root + "/bin/sh", support::read_file(support::under_test().probe),
                                shell_mode);
        }
        Start start;
        start.program = "/launcher";
        start.cwd = "/home";
        start.env = support::plain_env();
        start.sandbox = Sandbox{root, with_proc};
        return start;
    }

    TempDir tree;
    std::string root = tree / "root";
};

struct Report {
    std::vector<std::string> args, env;
    std::string cwd, umask;
    std::vector<std::string> fds, blocked, ignored, limits;

    bool operator==(const Report &) const = default;
};

std::string unhex(const std::string &hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

Report parse_report(const std::string &text)
{
    Report report;
    for (const auto &[key, value] : support::split_lines(text, ' ')) {
        if (key == "arg")
            report.args.push_back(unhex(value));
        else if (key == "env")
            report.env.push_back(unhex(value));
        else if (key == "cwd")
            report.cwd = unhex(value);
        else if (key == "umask")
            report.umask = value;
        else if (key == "fd")
            report.fds.push_back(value);
        else if (key == "blocked")
            report.blocked.push_back(value);
        else if (key == "ignored")
            report.ignored.push_back(value);
        else if (key == "limit")
            report.limits.push_back(value);
        else
            throw std::runtime_error("the probe reported an unknown line: " + key + " " + value);
    }
    if (report.args.empty())
        throw std::runtime_error("no probe report in '" + text + "'");
    return report;
}

bool contains(const std::vector<std::string> &items, const std::string &item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

TEST_F(BareRoot, ExecutableAtTheTopChangesIntoTheRootAndHandsOverExactlyTheScript)
{
    Start start = prepare_root(true);
    start.env = {"KEPT=as it was"};
    const Result result = support::run(start);
    ASSERT_EQ(result.status, 0) << result.err;
    const Report report = parse_report(result.out);
    EXPECT_EQ(report.args, (std::vector<std::string>{"sh", "./launch.sh"}));
    EXPECT_EQ(report.cwd, "/");
    EXPECT_EQ(report.env, start.env);
}

struct Missing {
    const char *name;
    bool with_proc;
    mode_t shell_mode;
};

class BareRootLacking : public BareRoot, public testing::WithParamInterface<Missing>
{
};

TEST_P(BareRootLacking, FailsWithStatusOneAndPrintsNothing)
{
    const Result result = support::run(prepare_root(GetParam().with_proc, GetParam().shell_mode));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Roots, BareRootLacking,
                         testing::Values(Missing{"Proc", false, 0755}, Missing{"Shell", true, 0},
                                         Missing{"ExecutableShell", true, 0644}),
                         [](const auto &info) { return std::string(info.param.name); });

// Everything a caller sets up reaches the shell as it was: the probe sees the same state when
// the launcher starts it as when it is started directly.
TEST_F(BareRoot, HandsOnTheProcessStateUnchanged)
{
    Start start = prepare_root(true);
    start.env = {"PATH=/bin", "EMPTY=", "BYTES=\xff\x80\n", "NO_EQUALS_SIGN"};
    start.prepare = [] {
        umask(027);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigaddset(&blocked, SIGTERM);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        signal(SIGUSR2, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max < 512 ? limit.rlim_max : 512;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_CORE, &limit);
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &limit);
        const int fd = open("/launch.sh", O_RDONLY);
        dup2(fd, 7);
        dup2(fd, 100);
        close(fd);
    };
    Start direct = start;
    direct.program = "/bin/sh";
    direct.argv = {"sh", "./launch.sh"};
    direct.cwd = "/";

    const Result expected_run = support::run(direct);
    ASSERT_EQ(expected_run.status, 0) << expected_run.err;
    const Report expected = parse_report(expected_run.out);
    // The state really was set, so that the comparison below means something.
    EXPECT_EQ(expected.umask, "27");
    EXPECT_EQ(expected.fds, (std::vector<std::string>{"0", "1", "2", "7", "100"}));
    EXPECT_TRUE(contains(expected.blocked, std::to_string(SIGUSR1)));
    EXPECT_TRUE(contains(expected.ignored, std::to_string(SIGUSR2)));
    const std::string no_core = std::to_string(RLIMIT_CORE) + " 0 ";
    EXPECT_TRUE(std::any_of(expected.limits.begin(), expected.limits.end(),
                            [&](const std::string &limit) { return limit.starts_with(no_core); }));

    const Result result = support::run(start);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(parse_report(result.out), expected);
}

// Builds below `base` a chain of directories through descriptors, so that no path given to the
// kernel has to fit PATH_MAX, such that `base/.../name` is exactly `length` bytes long.
// Returns a descriptor of the deepest directory.
support::Fd make_deep_dir(const std::string &base, size_t length, const std::string &name)
{
    size_t left = length - base.size() - 1 - name.size(); // each level adds "/" and a name
    int dir = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (dir >= 0 && left > 0) {
        size_t part = left - 1 < 200 ? left - 1 : 200;
        if (left - 1 - part == 1) // a single byte left could not be a "/" and a name
            --part;
        const std::string component(part, 'd');
        left -= part + 1;
        const int next = mkdirat(dir, component.c_str(), 0755) == 0
                             ? openat(dir, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        close(dir);
        dir = next;
    }
    if (dir < 0)
        throw std::runtime_error("could not build a tree of " + std::to_string(length) + " bytes");
    return support::Fd(dir);
}

void write_at(const support::Fd &dir, const char *name, const std::string &content, mode_t mode)
{
    const support::Fd fd(openat(dir.get(), name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd ||
        write(fd.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        throw std::runtime_error(std::string("could not write ") + name);
}

struct PathLength {
    size_t bytes;
    bool accepted;
};

class ExecutablePath : public testing::TestWithParam<PathLength>
{
};

TEST_P(ExecutablePath, IsAcceptedUpTo4094Bytes)
{
    TempDir tree;
    support::write_file(tree / "launch.sh", decoy_script);
    const support::Fd dir = make_deep_dir(tree.path(), GetParam().bytes, "launcher");
    write_at(dir, "launcher", support::read_file(support::launcher_path()), 0755);
    write_at(dir, "launch.sh", "echo ran; : > ./ran\n", 0644);
    const support::Fd program(openat(dir.get(), "launcher", O_PATH | O_CLOEXEC));
    ASSERT_TRUE(program);
    Start start;
    start.program = "(the deep launcher)";
    start.exec_fd = program.get();
    start.cwd = tree.path();
    start.env = support::plain_env();
    const Result result = support::run(start);
    const bool ran_there = faccessat(dir.get(), "ran", F_OK, 0) == 0;

    if (GetParam().accepted) {
        EXPECT_EQ(result.out, "ran\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(ran_there);
    } else {
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(ran_there);
    }
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Lengths, ExecutablePath,
                         testing::Values(PathLength{4094, true}, PathLength{4095, false},
                                         PathLength{4096, false}, PathLength{9000, false}),
                         [](const auto &info) { return std::to_string(info.param.bytes); });

TEST(RemovedDirectory, AfterTheStartFailsWithStatusOneAndPrintsNothing)
{
    TempDir tree;
    support::write_file(tree / "launch.sh", decoy_script);
    const std::string launcher = support::deploy(tree / "gone", "echo ran\n");
    const support::Fd program(open(launcher.c_str(), O_PATH | O_CLOEXEC));
    ASSERT_TRUE(program);
    Start start;
    start.program = launcher;
    start.exec_fd = program.get();
    ASSERT_EQ(unlink(launcher.c_str()), 0);
    ASSERT_EQ(unlink((tree / "gone/launch.sh").c_str()), 0);
    ASSERT_EQ(rmdir((tree / "gone").c_str()), 0);
    start.cwd = tree.path();
    start.env = support::plain_env();
    const Result result = support::run(start);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

} // namespace
