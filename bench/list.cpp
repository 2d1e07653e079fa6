// List beside std::vector and std::list: appending, indexed access (List through its cached array) and
// removal, in one run. After the table each of List's times is printed as a ratio to the two peers'.
#include "shell/core/list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "bench/time_recording_reporter.h"

namespace {

using kov::shell::List;

// The same four operations on each container.
struct OurList {
    using Type = List<int>;
    static void Append(Type& c, int v) { c.AddEntry(v); }
    static int At(Type& c, int i) { return c.GetEntryAt(i); }
    static int Count(const Type& c) { return c.Count(); }
    static void RemoveFirst(Type& c) { c.DeleteFirstEntry(); }
    static void RemoveValue(Type& c, int v) { c.DeleteEntry(v); }
    static void RemoveLast(Type& c) { c.DeleteLastEntry(); }
};

struct Vector {
    using Type = std::vector<int>;
    static void Append(Type& c, int v) { c.push_back(v); }
    static int At(Type& c, int i) { return c[static_cast<size_t>(i)]; }
    static int Count(const Type& c) { return static_cast<int>(c.size()); }
    static void RemoveFirst(Type& c) { c.erase(c.begin()); }
    static void RemoveValue(Type& c, int v) { c.erase(std::find(c.begin(), c.end(), v)); }
    static void RemoveLast(Type& c) { c.pop_back(); }
};

struct StdList {
    using Type = std::list<int>;
    static void Append(Type& c, int v) { c.push_back(v); }
    // A linked list has no index: walking from the front is what indexing costs it.
    static int At(Type& c, int i) { return *std::next(c.begin(), i); }
    static int Count(const Type& c) { return static_cast<int>(c.size()); }
    static void RemoveFirst(Type& c) { c.pop_front(); }
    static void RemoveValue(Type& c, int v) { c.erase(std::find(c.begin(), c.end(), v)); }
    static void RemoveLast(Type& c) { c.pop_back(); }
};

template <typename C>
void Fill(typename C::Type& c, int n) {
    for (int i = 0; i < n; ++i) C::Append(c, i);
}

template <typename C>
void Append(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        typename C::Type c;
        Fill<C>(c, n);
        benchmark::DoNotOptimize(C::Count(c));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Every entry by index over an unchanging container: List builds its array once, on the first pass.
template <typename C>
void IndexedAccess(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    typename C::Type c;
    Fill<C>(c, n);
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += C::At(c, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// One change before each pass, so List rebuilds its array every time.
template <typename C>
void IndexedAfterChange(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    typename C::Type c;
    Fill<C>(c, n);
    for (auto _ : state) {
        C::RemoveLast(c);
        C::Append(c, n - 1);
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += C::At(c, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename C>
void RemoveFirst(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        typename C::Type c;
        Fill<C>(c, n);
        state.ResumeTiming();
        while (C::Count(c) > 0) C::RemoveFirst(c);
        benchmark::DoNotOptimize(C::Count(c));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Removal by value, newest first, so every lookup runs the length of what is left.
template <typename C>
void RemoveByValue(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        typename C::Type c;
        Fill<C>(c, n);
        state.ResumeTiming();
        for (int v = n - 1; v >= 0; --v) C::RemoveValue(c, v);
        benchmark::DoNotOptimize(C::Count(c));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

using Bench = void (*)(benchmark::State&);
struct Operation {
    const char* name;
    Bench list;
    Bench vector;
    Bench stdList;
    int size;
};

}  // namespace

int main(int argc, char** argv) {
    // Removal pauses the timer to refill each iteration; its sizes are large enough to swamp that cost.
    const Operation operations[] = {
        {"Append", Append<OurList>, Append<Vector>, Append<StdList>, 1024},
        {"IndexedAccess", IndexedAccess<OurList>, IndexedAccess<Vector>, IndexedAccess<StdList>, 1024},
        {"IndexedAfterChange", IndexedAfterChange<OurList>, IndexedAfterChange<Vector>,
         IndexedAfterChange<StdList>, 1024},
        {"RemoveFirst", RemoveFirst<OurList>, RemoveFirst<Vector>, RemoveFirst<StdList>, 4096},
        {"RemoveByValue", RemoveByValue<OurList>, RemoveByValue<Vector>, RemoveByValue<StdList>, 1024},
    };
    for (const Operation& op : operations) {
        const std::string name = op.name;
        benchmark::RegisterBenchmark((name + "/List").c_str(), op.list)->Arg(op.size);
        benchmark::RegisterBenchmark((name + "/vector").c_str(), op.vector)->Arg(op.size);
        benchmark::RegisterBenchmark((name + "/std::list").c_str(), op.stdList)->Arg(op.size);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nList time / peer time (below 1: List is faster)\n");
    // The names the runs were reported under: operation/container/size.
    const auto runName = [](const Operation& op, const char* container) {
        std::string name = op.name;
        name += '/';
        name += container;
        name += '/';
        name += std::to_string(op.size);
        return name;
    };
    for (const Operation& op : operations) {
        const double ours = reporter.RealTime(runName(op, "List"));
        if (ours <= 0) continue;
        for (const char* peer : {"vector", "std::list"}) {
            const double theirs = reporter.RealTime(runName(op, peer));
            if (theirs <= 0) continue;
            std::printf("  %-20s vs %-9s %10.4g\n", op.name, peer, ours / theirs);
        }
    }
    return 0;
}
