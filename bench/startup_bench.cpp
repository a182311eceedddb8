// SPDX-License-Identifier: MIT
// Start-to-exit latency of each way to run a launch.sh that does nothing, reported as a ratio to
// running it with /bin/sh directly. The variants run interleaved, in a random order, repetition
// by repetition, all on one CPU, so that whatever else the machine does hits them all alike; the
// medians of the repetitions are compared.
#include "support.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>

extern char **environ;

namespace
{

struct Variant {
    const char *name;
    const char *description;
    std::string program; // relative to the deployment, or absolute
    std::vector<std::string> argv;
};

// Starts the variant from the deployment directory and waits for it; false if it failed.
bool start_once(const Variant &variant, char *const argv[])
{
    pid_t pid;
    if (posix_spawn(&pid, variant.program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void start_up(benchmark::State &state, const Variant *variant)
{
    std::vector<std::string> args = variant->argv;
    const std::vector<char *> argv = support::c_strings(args);
    for (auto _ : state) {
        if (!start_once(*variant, argv.data())) {
            state.SkipWithError("the variant did not start launch.sh and exit with status 0");
            break;
        }
    }
}

// The console report, followed by each variant's median as a ratio to the direct start.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    explicit RatioReporter(const std::vector<Variant> &variants) : variants_(variants) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                !run.error_occurred)
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto direct = medians_.find(variants_.front().name);
        if (direct == medians_.end()) {
            std::fprintf(stderr, "startup_bench: no median for the direct start, so no ratios\n");
            return;
        }
        std::printf(
            "\n| variant | median start to exit (us) | ratio to direct |\n|---|---:|---:|\n");
        for (const Variant &variant : variants_) {
            const auto median = medians_.find(variant.name);
            if (median != medians_.end())
                std::printf("| %s | %.1f | %.3f |\n", variant.description, median->second,
                            median->second / direct->second);
        }
    }

  private:
    const std::vector<Variant> &variants_;
    std::map<std::string, double> medians_;
};

// Deploys every variant beside an empty launch.sh in a throwaway directory and times them.
void run_benchmarks()
{
    support::TempDir deployment;
    support::write_file(deployment / "launch.sh", "");
    support::write_file(deployment / "wrapper.sh",
                        "#!/bin/sh\n"
                        "cd \"$(dirname \"$(readlink -f \"$0\")\")\" && exec /bin/sh ./launch.sh\n",
                        0755);
    std::vector<Variant> variants = {
        {"direct", "`/bin/sh ./launch.sh`, no launcher", "/bin/sh", {"sh", "./launch.sh"}},
#ifdef FLOOR
        {"floor", "floor: the three calls, no C library", "./floor", {"floor"}},
#endif
        {"bare_hop", "bare hop: static musl exec of /bin/sh", "./hop", {"hop"}},
#ifdef LAUNCHER_MUSL
        {"launcher_musl", "launcher, musl", "./launcher-musl", {"launcher-musl"}},
#endif
        {"launcher_glibc", "launcher, glibc", "./launcher-glibc", {"launcher-glibc"}},
        {"wrapper_script", "self-locating wrapper script", "./wrapper.sh", {"wrapper.sh"}},
    };
    const std::pair<const char *, const char *> copies[] = {
        {BARE_HOP, "hop"},
#ifdef FLOOR
        {FLOOR, "floor"},
#endif
#ifdef LAUNCHER_MUSL
        {LAUNCHER_MUSL, "launcher-musl"},
#endif
        {LAUNCHER_GLIBC, "launcher-glibc"},
    };
    for (const auto &[from, to] : copies)
        support::write_file(deployment / to, support::read_file(from), 0755);
    // The direct start and the bare hop need the script's directory as their working directory;
    // for the launchers and the wrapper it makes no difference.
    if (chdir(deployment.path().c_str()) != 0)
        throw std::runtime_error("cannot enter " + deployment.path());

    for (const Variant &variant : variants)
        benchmark::RegisterBenchmark(variant.name, start_up, &variant)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    RatioReporter reporter(variants);
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

} // namespace

int main(int argc, char **argv)
{
    // Interleaved repetitions unless the caller says otherwise: later flags win.
    std::vector<char *> args = {argv[0], const_cast<char *>("--benchmark_repetitions=300"),
                                const_cast<char *>("--benchmark_min_time=0.02"),
                                const_cast<char *>("--benchmark_enable_random_interleaving=true"),
                                const_cast<char *>("--benchmark_report_aggregates_only=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;

    // Every start runs on the CPU the benchmark started on: a start that lands on another core,
    // or moves between cores, costs more and scatters the figures far beyond the differences
    // measured here. The started processes inherit the mask.
    cpu_set_t cpu;
    CPU_ZERO(&cpu);
    CPU_SET(sched_getcpu(), &cpu);
    if (sched_setaffinity(0, sizeof cpu, &cpu) != 0) {
        std::perror("startup_bench: cannot pin itself to one CPU");
        return 1;
    }

    try {
        run_benchmarks();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
