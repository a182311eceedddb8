// SPDX-License-Identifier: MIT
// The launcher as its callers meet it: deployed beside a launch.sh in a throwaway tree and
// started the way a person, a desktop file or another program would start it.
#include "support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

using support::Result;
using support::Start;
using support::TempDir;

namespace
{

// Prints what the shell's working directory and positional parameters are.
const char *const report_script = "printf 'cwd=%s\\n' \"$(pwd -P)\"\nprintf 'args=%s\\n' \"$#\"\n";

// A script that stands wherever a launcher that looked in the wrong place would find one.
const char *const decoy_script = "echo decoy ran in \"$(pwd -P)\"\n";

// Puts a NUL after each entry, the last one included, which is how the kernel lays out
// /proc/PID/environ: {"A=1", "B"} becomes the six bytes A=1, NUL, B, NUL. No entries give an empty
// string.
std::string nul_joined(const std::vector<std::string> &entries)
{
    std::string joined;
    for (const auto &entry : entries)
        joined += entry + '\0';
    return joined;
}

// The tree every route starts from: tree/app holds the launcher; the caller's home, a directory
// of links and the link's own directory each hold a decoy launch.sh.
struct RouteTree {
    // Must stay the first member: the paths below are built from it in declaration order, and its
    // destructor removes the whole tree when the case ends.
    TempDir tree;
    std::string app = tree / "app";
    std::string home = tree / "home";
    std::string links = tree / "links";

    RouteTree()
    {
        // deploy makes app itself, but write_file creates no directories, so home and links have
        // to exist before their decoys are written.
        support::deploy(app, report_script);
        support::make_dir(home);
        support::make_dir(links);
        support::write_file(home + "/launch.sh", decoy_script);
        support::write_file(links + "/launch.sh", decoy_script);
        support::make_symlink(app + "/launcher", links + "/run");
        // Relative targets resolve against the directory that holds the link, not the caller's:
        // chain leads to links/hop, and that to links/../app/launcher. symlink() does not look at
        // its target, so chain may be made before hop exists.
        support::make_symlink("hop", links + "/chain");
        support::make_symlink("../app/launcher", links + "/hop");
        support::make_symlink("app", tree / "dirlink");
    }
};

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores. The start is a plain function pointer, which a lambda converts to only while it
// captures nothing.
struct Route {
    const char *name;
    Start (*start)(const RouteTree &);
};

// Leaves argv empty, for which Process passes the program's own path as argument zero.
Start plain(std::string program, std::string cwd)
{
    Start start;
    start.program = std::move(program);
    start.cwd = std::move(cwd);
    start.env = support::plain_env();
    return start;
}

Start through_path(std::string program, const std::string &path, std::string cwd)
{
    Start start = plain(std::move(program), std::move(cwd));
    // Relies on plain_env() listing PATH first. The nonexistent directory makes the search miss
    // once before it reaches the wanted one.
    start.env[0] = "PATH=/nonexistent:" + path;
    start.search_path = true;
    return start;
}

// Replaces the whole argv, so the program gets this argument zero and no further arguments.
Start with_argument_zero(Start start, std::string zero)
{
    start.argv = {std::move(zero)};
    return start;
}

const Route routes[] = {
    {"AbsolutePathFromRoot", [](const RouteTree &t) { return plain(t.app + "/launcher", "/"); }},
    {"AbsolutePathFromHome", [](const RouteTree &t) { return plain(t.app + "/launcher", t.home); }},
    {"RelativePathFromHome", [](const RouteTree &t) { return plain("../app/launcher", t.home); }},
    {"RelativePathFromItsDirectory", [](const RouteTree &t) { return plain("./launcher", t.app); }},
    {"PathSearch", [](const RouteTree &t) { return through_path("launcher", t.app, t.home); }},
    {"PathSearchFindingALink",
     [](const RouteTree &t) { return through_path("run", t.links, t.home); }},
    {"LinkElsewhere", [](const RouteTree &t) { return plain(t.links + "/run", t.home); }},
    {"LinkFromTheLinksDirectory", [](const RouteTree &t) { return plain("./run", t.links); }},
    {"ChainOfRelativeLinks", [](const RouteTree &t) { return plain(t.links + "/chain", "/"); }},
    {"LinkedDirectory",
     [](const RouteTree &t) { return plain(t.tree / "dirlink/launcher", t.home); }},
    {"ArgumentZeroNamingTheDecoy",
     [](const RouteTree &t) {
         // Argument zero points into home, which is also the working directory and holds a decoy:
         // a launcher that took its directory from either would print the decoy's line instead of
         // the report.
         return with_argument_zero(plain(t.links + "/run", t.home), t.home + "/launcher");
     }},
    {"EmptyArgumentZero",
     [](const RouteTree &t) { return with_argument_zero(plain(t.links + "/run", t.home), ""); }},
};

class StartedBy : public testing::TestWithParam<Route>
{
};

TEST_P(StartedBy, RunsTheScriptInTheExecutablesOwnDirectory)
{
    RouteTree layout;
    const Result result = support::run(GetParam().start(layout));
    // The script prints a physical path, and this comparison holds because TempDir resolves its
    // own path with real_path, so a linked TMPDIR makes no difference.
    EXPECT_EQ(result.out, "cwd=" + layout.app + "\nargs=0\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Routes, StartedBy, testing::ValuesIn(routes),
                         [](const auto &info) { return std::string(info.param.name); });

// A row the kernel runs itself runs here on a newer CPU than the oldest it is built for; under
// its emulator as that CPU, an instruction newer than it fails the start as it would on one.
// (The emulated rows run every case as their oldest CPU.)
TEST(OldestCpu, UnderTheEmulatorRunsTheScriptInTheExecutablesOwnDirectory)
{
    const support::UnderTest &row = support::under_test();
    if (row.emulator.empty())
        LAUNCHER_SKIP_OR_FAIL("no emulator of " + row.arch + " here to run its oldest CPU, " +
                              row.oldest +
                              " (Debian package qemu-user-static; from Debian 13 on, qemu-user)");
    RouteTree layout;
    // The emulator is the program started here, and the launcher is its first argument, so this
    // start does not depend on the kernel knowing the launcher's format.
    Start start = plain(row.emulator, layout.home);
    start.argv = {row.emulator, layout.app + "/launcher"};
    // Adds QEMU_CPU to choose the CPU, and QEMU_UNSET_ENV so that the emulator keeps both
    // variables out of the environment the launcher sees.
    start.env = support::oldest_cpu_env(start.env);
    const Result result = support::run(start);
    EXPECT_EQ(result.out, "cwd=" + layout.app + "\nargs=0\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(Arguments, AreDroppedAndTheShellGetsExactlyTheScript)
{
    TempDir tree;
    // $$ stays the shell's own id while cat runs as its child, so this prints the shell's argument
    // block and not cat's.
    Start start = plain(support::deploy(tree.path(), "printf 'args=%s\\n' \"$#\"\n"
                                                     "cat /proc/$$/cmdline\n"),
                        "/");
    start.argv = {"launcher", "one", "two words", "--help", "", "./launch.sh"};
    const Result result = support::run(start);
    // The length is given because the text holds NULs, at the first of which the constructor would
    // otherwise stop: 7 bytes of "args=0\n", 3 of "sh" and its NUL, 12 of "./launch.sh" and its
    // NUL make 22.
    EXPECT_EQ(result.out, std::string("args=0\nsh\0./launch.sh\0", 22));
    EXPECT_EQ(result.status, 0);
}

struct Environment {
    const char *name;
    std::vector<std::string> entries;
};

class EnvironmentPassed : public testing::TestWithParam<Environment>
{
};

// Compares the block the shell was given by the kernel, not what the shell makes of it.
TEST_P(EnvironmentPassed, ReachesTheShellByteForByte)
{
    TempDir tree;
    Start start = plain(support::deploy(tree.path(), "cat /proc/$$/environ\n"), "/");
    // Replaces the plain environment entirely, PATH included, so in the Empty case finding cat
    // rests on the shell's default search path.
    start.env = GetParam().entries;
    const Result result = support::run(start);
    EXPECT_EQ(result.out, nul_joined(GetParam().entries));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// Order and duplicates count in the comparison, so DUP has to arrive twice, first before second.
// The LONG entry is 100005 bytes, under Linux's limit for one string of 32 pages, 131072 bytes
// where a page is 4096.
INSTANTIATE_TEST_SUITE_P(
    Environments, EnvironmentPassed,
    testing::Values(Environment{"Empty", {}},
                    Environment{"Awkward",
                                {"PATH=/usr/bin:/bin", "EMPTY=", "SPACES=a b  c ",
                                 "NEWLINE=one\ntwo\n", "BYTES=\xff\xfe\x80", "EQUALS=a=b==c",
                                 "NO_EQUALS_SIGN", "DUP=first", "DUP=second", "PWD=/somewhere/else",
                                 "LD_LIBRARY_PATH=/nonexistent",
                                 "LD_PRELOAD=", "LD_AUDIT=", "GLIBC_TUNABLES=glibc.malloc.check=3",
                                 "LONG=" + std::string(100000, 'x'), "=no name"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The label names the test, since the directory names hold characters a test name cannot.
struct DirectoryName {
    const char *label;
    const char *name;
};

class DirectoryNamed : public testing::TestWithParam<DirectoryName>
{
};

TEST_P(DirectoryNamed, WorksAndRunsNothingButTheScript)
{
    TempDir tree;
    const std::string dir = tree / GetParam().name;
    const std::string home = tree / "home";
    support::make_dir(home);
    const Result result = support::run(plain(support::deploy(dir, report_script), home));
    // The command substitution around pwd strips trailing newlines, so a name that ended in one
    // would not match here; trailing blanks survive because it is quoted.
    EXPECT_EQ(result.out, "cwd=" + dir + "\nargs=0\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The hidden commands touch a relative name, so the file would land in whatever directory was
    // current then: the caller's, the script's, or the tree above them.
    for (const auto &place : {tree.path(), home, dir})
        EXPECT_FALSE(support::exists(place + "/pwned")) << "a command hidden in the name ran";
}

// Each name is a single path component without a slash, because deploy makes only one level of
// directory.
INSTANTIATE_TEST_SUITE_P(Names, DirectoryNamed,
                         testing::Values(DirectoryName{"Blanks", "with blank  and\ttab "},
                                         DirectoryName{"Quotes", "it's \"quoted\""},
                                         DirectoryName{"CommandSubstitution", "$(touch pwned)"},
                                         DirectoryName{"Backticks", "`touch pwned`"},
                                         DirectoryName{"Semicolon", "x;touch pwned;"},
                                         DirectoryName{"AndAndComment", "x && touch pwned #"},
                                         DirectoryName{"Newline", "new\nline\ntouch pwned"},
                                         DirectoryName{"LeadingDash", "-leading-dash"},
                                         DirectoryName{"NotUtf8", "\xff\xfe\x80 bytes"},
                                         DirectoryName{"GlobAndVariables", "*?[a] $HOME ${PATH}"}),
                         [](const auto &info) { return std::string(info.param.label); });

struct Script {
    const char *name;
    mode_t mode;
    const char *first_line;
};

class ScriptFile : public testing::TestWithParam<Script>
{
};

TEST_P(ScriptFile, IsReadByTheShellWhateverItsModeAndFirstLine)
{
    TempDir tree;
    const std::string launcher = support::deploy(tree.path(), "");
    // Overwrites the empty script deploy wrote. Opening an existing file keeps its old mode, so
    // the mode asked for takes effect through write_file's fchmod, which the umask does not trim
    // either.
    support::write_file(tree / "launch.sh",
                        std::string(GetParam().first_line) + "echo ran\nreadlink /proc/$$/exe\n",
                        GetParam().mode);
    const Result result = support::run(plain(launcher, "/"));
    // /proc/PID/exe names the resolved file, so /bin/sh is resolved too in case it is a link. Had
    // the kernel executed the script by its first line, /bin/false would have run and printed
    // nothing.
    EXPECT_EQ(result.out, "ran\n" + support::real_path("/bin/sh") + "\n");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptFile,
    testing::Values(Script{"ReadableByAll", 0444, ""}, Script{"ReadableByOwnerOnly", 0400, ""},
                    Script{"InterpreterLineOfAnother", 0755, "#!/bin/false\n"},
                    Script{"InterpreterLineNotExecutable", 0444, "#!/bin/false\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MissingScript, IsTheShellsToReport)
{
    TempDir tree;
    const std::string launcher = support::deploy(tree / "app", "");
    // deploy always writes a launch.sh, so the missing script is made by removing it again.
    ASSERT_EQ(unlink((tree / "app/launch.sh").c_str()), 0);
    support::make_dir(tree / "empty");
    Start shell = plain("/bin/sh", tree / "empty");
    // The same argument vector the launcher gives the shell, since the shell's message may quote
    // it. Running the real shell supplies the expected status and wording, which differ from one
    // shell to another.
    shell.argv = {"sh", "./launch.sh"};
    const Result expected = support::run(shell);
    ASSERT_NE(expected.status, 0) << "the shell itself ran a missing script";

    const Result result = support::run(plain(launcher, "/"));
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.err, expected.err);
}

class ExitStatus : public testing::TestWithParam<int>
{
};

TEST_P(ExitStatus, AndTheStandardStreamsAreTheShells)
{
    TempDir tree;
    Start start = plain(support::deploy(tree.path(), "IFS= read -r line\n"
                                                     "printf 'out:%s\\n' \"$line\"\n"
                                                     "printf 'err:%s\\n' \"$line\" >&2\n"
                                                     "exit " +
                                                         std::to_string(GetParam()) + "\n"),
                        "/");
    // The script reads only the first line; the second stays unread and must not show up in either
    // output.
    start.input = "hello world\nsecond line\n";
    const Result result = support::run(start);
    EXPECT_EQ(result.out, "out:hello world\n");
    EXPECT_EQ(result.err, "err:hello world\n");
    EXPECT_EQ(result.status, GetParam());
}

// 255 is the largest status an exit can carry, as only its low eight bits reach the parent.
INSTANTIATE_TEST_SUITE_P(Statuses, ExitStatus, testing::Values(0, 3, 42, 255));

TEST(Process, KeepsItsIdAndASignalSentToItReachesTheShell)
{
    TempDir tree;
    // The trap is set before the id is printed, so a caller that has seen the id can send the
    // signal. The shell runs a trap only once its foreground command ends, hence the short sleeps;
    // 600 of 0.05 seconds end the script after some 30 seconds if no signal comes.
    support::Process process(plain(support::deploy(tree.path(), "trap 'echo caught; exit 7' TERM\n"
                                                                "echo \"pid=$$\"\n"
                                                                "i=0\n"
                                                                "while [ $i -lt 600 ]; do\n"
                                                                "    sleep 0.05; i=$((i + 1))\n"
                                                                "done\n"),
                                   "/"));
    const std::string pid = std::to_string(process.pid());
    // The shell's $$ equals the id of the process that was started only if the launcher replaced
    // itself with the shell instead of forking one.
    EXPECT_EQ(process.read_until("\n"), "pid=" + pid + "\n");
    ASSERT_EQ(kill(process.pid(), SIGTERM), 0);
    const Result result = process.wait();
    EXPECT_EQ(result.out, "pid=" + pid + "\ncaught\n");
    // 7 comes from the trap; a shell killed by the signal would give 128 + 15 = 143.
    EXPECT_EQ(result.status, 7);
}

// The suite's own hygiene: whatever a start leaves running, as a stub that forked instead of
// replacing itself would, ends with the case.
TEST(Process, NothingItLeavesRunningOutlivesTheCase)
{
    TempDir tree;
    // The sleep's streams go to /dev/null because wait() reads until both pipes close, and a
    // background process holding them would keep it there for the full 30 seconds.
    const Result result = support::run(plain(
        support::deploy(tree.path(), "sleep 30 </dev/null >/dev/null 2>&1 &\necho \"$!\"\n"), "/"));
    ASSERT_EQ(result.status, 0);
    // The output is the sleep's id and a newline: "4711\n" gives /proc/4711/stat.
    const std::string stat = "/proc/" + result.out.substr(0, result.out.find('\n')) + "/stat";
    bool ended = false;
    // The kill takes effect a little later, so the state is polled: 500 tries 10 ms apart, about 5
    // seconds, well short of the 30 after which the sleep would end by itself.
    for (int tries = 0; tries < 500 && !ended; ++tries) {
        // Gone, or a zombie waiting for init to reap it.
        try {
            // In stat the state letter follows the command name in parentheses, as in "4711
            // (sleep) Z 1".
            ended = support::read_file(stat).find(") Z ") != std::string::npos;
        } catch (const std::exception &) {
            // read_file throws when the entry is gone, which here means the process has been
            // reaped.
            ended = true;
        }
        if (!ended)
            usleep(10000);
    }
    EXPECT_TRUE(ended) << "the script's background sleep still runs";
}

TEST(Process, EndedByASignalReportsThatSignal)
{
    TempDir tree;
    const Result result =
        support::run(plain(support::deploy(tree.path(), "kill -s USR1 $$\necho survived\n"), "/"));
    EXPECT_EQ(result.out, "");
    // wait() reports death by a signal as 128 plus its number, 138 where SIGUSR1 is 10. A launcher
    // that stayed as a parent and exited normally would need to imitate this.
    EXPECT_EQ(result.status, 128 + SIGUSR1);
}

} // namespace
