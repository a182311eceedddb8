// SPDX-License-Identifier: MIT
// Start-to-exit latency of each way to run a launch.sh that does nothing, as a ratio to running
// it with /bin/sh directly. Each benchmark iteration is one round: every variant is started
// once, in a fresh random order, and each start is timed on its own, all on one CPU. Whatever
// else the machine does then hits every variant alike, and the round's ratios to the direct
// start pair starts made within milliseconds of each other. The table gives each variant's
// median start and the median of its per-round ratios. Each native launcher's distance to its
// own floor follows, taken round by round, since the two rows' floors differ by their
// architecture's system-call path and the launchers only count for what they add to it.
#include "support.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <stdexcept>

extern char **environ;

namespace
{

struct Variant {
    const char *description;
    std::string program; // relative to the deployment, or absolute
    std::vector<std::string> argv;
    const char *built = nullptr;  // the executable copied into the deployment as argv[0]
    const char *floor = nullptr;  // argv[0] of the variant that does its job with nothing else
    std::vector<double> micros{}; // one a round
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

void rounds(benchmark::State &state, std::vector<Variant> *variants)
{
    std::vector<std::vector<std::string>> args;
    std::vector<std::vector<char *>> argvs;
    for (const Variant &variant : *variants)
        args.push_back(variant.argv);
    for (auto &arg : args)
        argvs.push_back(support::c_strings(arg));
    std::vector<size_t> order(variants->size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 shuffle_with(42);
    for (auto _ : state) {
        std::shuffle(order.begin(), order.end(), shuffle_with);
        for (const size_t i : order) {
            const auto begin = std::chrono::steady_clock::now();
            if (!start_once((*variants)[i], argvs[i].data())) {
                state.SkipWithError("a variant did not start launch.sh and exit with status 0");
                return;
            }
            const std::chrono::duration<double, std::micro> took =
                std::chrono::steady_clock::now() - begin;
            (*variants)[i].micros.push_back(took.count());
        }
    }
}

double median(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Each variant's median, and the median of its ratios to the direct start of the same round.
void print_table(const std::vector<Variant> &variants, size_t complete)
{
    const std::vector<double> &direct = variants.front().micros;
    std::printf("\n%zu rounds\n\n| variant | median start to exit (us) | ratio to direct |\n"
                "|---|---:|---:|\n",
                complete);
    for (const Variant &variant : variants) {
        std::vector<double> micros(variant.micros.begin(),
                                   variant.micros.begin() + static_cast<std::ptrdiff_t>(complete));
        std::vector<double> ratios;
        for (size_t round = 0; round < complete; ++round)
            ratios.push_back(micros[round] / direct[round]);
        std::printf("| %s | %.1f | %.3f |\n", variant.description, median(micros), median(ratios));
    }
}

// Each launcher that has a floor of its own, less that floor in the same round: the median of
// the differences, and of the differences as a ratio to the direct start. The launchers are
// compared by these, each against the first, again round by round: the table's figures cannot
// compare them, since they hold each architecture's system-call path too.
void print_distances(const std::vector<Variant> &variants, size_t complete)
{
    const std::vector<double> &direct = variants.front().micros;
    std::vector<double> first; // the first launcher's distance, as a ratio, one a round
    for (const Variant &variant : variants) {
        const auto floor = std::find_if(variants.begin(), variants.end(), [&](const Variant &v) {
            return variant.floor != nullptr && v.argv.front() == variant.floor;
        });
        if (floor == variants.end())
            continue;
        std::vector<double> micros, ratios;
        for (size_t round = 0; round < complete; ++round) {
            micros.push_back(variant.micros[round] - floor->micros[round]);
            ratios.push_back(micros.back() / direct[round]);
        }
        char than_first[16] = "";
        if (first.empty()) {
            std::printf("\n| launcher | its floor | median distance (us) | as a ratio to direct "
                        "| less the first launcher's |\n|---|---|---:|---:|---:|\n");
            first = ratios;
        } else {
            std::vector<double> differences;
            for (size_t round = 0; round < complete; ++round)
                differences.push_back(ratios[round] - first[round]);
            std::snprintf(than_first, sizeof than_first, "%+.3f", median(differences));
        }
        std::printf("| %s | %s | %.1f | %.3f | %s |\n", variant.description, floor->description,
                    median(micros), median(ratios), than_first);
    }
}

bool print_figures(const std::vector<Variant> &variants)
{
    size_t complete = SIZE_MAX; // a round that failed midway is left out
    for (const Variant &variant : variants)
        complete = std::min(complete, variant.micros.size());
    if (complete == 0) {
        std::fprintf(stderr, "startup_bench: no round was completed, so no ratios\n");
        return false;
    }
    print_table(variants, complete);
    print_distances(variants, complete);
    return true;
}

// Deploys every variant beside an empty launch.sh in a throwaway directory and times them.
bool run_benchmarks()
{
    support::TempDir deployment;
    support::write_file(deployment / "launch.sh", "");
    support::write_file(deployment / "wrapper.sh",
                        "#!/bin/sh\n"
                        "cd \"$(dirname \"$(readlink -f \"$0\")\")\" && exec /bin/sh ./launch.sh\n",
                        0755);
    std::vector<Variant> variants = {
        {"`/bin/sh ./launch.sh`, no launcher", "/bin/sh", {"sh", "./launch.sh"}},
#ifdef FLOOR
        {"floor: the three calls, no C library", "./floor", {"floor"}, FLOOR},
        {"floor, writing one byte of static data",
         "./floor-written",
         {"floor-written"},
         FLOOR_WRITTEN},
#endif
#ifdef FLOOR_I386
        {"floor, i386: the three calls through the vDSO",
         "./floor-i386",
         {"floor-i386"},
         FLOOR_I386},
        {"floor, i386, writing one byte of static data",
         "./floor-i386-written",
         {"floor-i386-written"},
         FLOOR_I386_WRITTEN},
#endif
        {"bare hop: static exec of /bin/sh, nothing else", "./hop", {"hop"}, BARE_HOP},
#ifdef LAUNCHER_MUSL
        {"launcher, musl", "./launcher-musl", {"launcher-musl"}, LAUNCHER_MUSL, "floor"},
#endif
#ifdef LAUNCHER_I386
        {"launcher, musl, i386", "./launcher-i386", {"launcher-i386"}, LAUNCHER_I386, "floor-i386"},
#endif
        {"launcher, glibc", "./launcher-glibc", {"launcher-glibc"}, LAUNCHER_GLIBC},
        {"self-locating wrapper script", "./wrapper.sh", {"wrapper.sh"}},
    };
    for (const Variant &variant : variants)
        if (variant.built != nullptr)
            support::write_file(deployment / variant.argv.front(),
                                support::read_file(variant.built), 0755);
    // The direct start and the bare hop need the script's directory as their working directory;
    // for the launchers and the wrapper it makes no difference.
    if (chdir(deployment.path().c_str()) != 0)
        throw std::runtime_error("cannot enter " + deployment.path());

    benchmark::RegisterBenchmark("round_of_every_variant", rounds, &variants)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    return print_figures(variants);
}

} // namespace

int main(int argc, char **argv)
{
    // About 2,000 rounds unless the caller says otherwise: later flags win.
    std::vector<char *> args = {argv[0], const_cast<char *>("--benchmark_min_time=20")};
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
        if (!run_benchmarks())
            return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
