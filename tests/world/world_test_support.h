// Shared set-up of the world-core tests: every pool back to program start, no kind hooks, single
// player, and a probe kind that records each hook call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"
#include "world/game_state.h"

namespace kov::world::test {

// One recorded hook call: the hook's name, the block's pool index and the arguments that matter.
struct ProbeCall {
    std::string hook;
    int32_t block = -1;
    int32_t on = 0;
    int32_t parameter = 0;
    int32_t sender = -1;
    friend bool operator==(const ProbeCall&, const ProbeCall&) = default;
};

// Every hook of the probe kind appends here; the per-frame hook also runs the block's script.
struct ProbeLog {
    std::vector<ProbeCall> calls;
    // What the per-frame hook does besides recording, by block pool index.
    void (*onFrame)(StrategyBlock* block) = nullptr;
    void* (*onCreate)(StrategyBlock* block, void* setup) = nullptr;
    int32_t isOn = 1;
    int32_t pendingGibbing = 0;
};

inline ProbeLog& Probe() {
    static ProbeLog log;
    return log;
}

inline int32_t IndexOf(const StrategyBlock* block) {
    return block ? StrategyBlockIndex(block) : -1;
}

inline std::vector<std::string> ProbeHooks() {
    std::vector<std::string> names;
    for (const ProbeCall& c : Probe().calls) names.push_back(c.hook);
    return names;
}

inline BehaviourKindHooks ProbeHooksRecord() {
    BehaviourKindHooks h;
    h.create = [](StrategyBlock* b, void* setup) -> void* {
        Probe().calls.push_back({"create", IndexOf(b)});
        return Probe().onCreate ? Probe().onCreate(b, setup) : nullptr;
    };
    h.resolveLinks = [](StrategyBlock* b) { Probe().calls.push_back({"resolveLinks", IndexOf(b)}); };
    h.perFrame = [](StrategyBlock* b) {
        Probe().calls.push_back({"perFrame", IndexOf(b)});
        if (Probe().onFrame) Probe().onFrame(b);
    };
    h.request = [](StrategyBlock* b, int32_t on, int32_t parameter, StrategyBlock* sender) {
        Probe().calls.push_back({"request", IndexOf(b), on, parameter, IndexOf(sender)});
    };
    h.isOn = [](StrategyBlock* b) {
        Probe().calls.push_back({"isOn", IndexOf(b)});
        return Probe().isOn;
    };
    h.makeNear = [](StrategyBlock* b) { Probe().calls.push_back({"makeNear", IndexOf(b)}); };
    h.makeFar = [](StrategyBlock* b) { Probe().calls.push_back({"makeFar", IndexOf(b)}); };
    h.tearDown = [](StrategyBlock* b) { Probe().calls.push_back({"tearDown", IndexOf(b)}); };
    h.gibbing = [](StrategyBlock* b) {
        Probe().calls.push_back({"gibbing", IndexOf(b)});
        return PendingGibbing{&Probe().pendingGibbing, nullptr};
    };
    return h;
}

inline void RegisterProbe(int32_t kind) {
    RegisterBehaviourKindHooks(kind, ProbeHooksRecord());
}

inline void RegisterProbeForAllKinds() {
    for (int32_t k = kFirstBehaviourKind; k <= kLastBehaviourKind; ++k) RegisterProbe(k);
}

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override {
        // Free behaviour data the tests gave blocks, so leak counts stay meaningful.
        DestroyAllStrategyBlocks();
        ResetAll();
    }

    static void ResetAll() {
        ResetWorldServices();
        ResetBehaviourKindHooks();
        RegisterStrategyBlockNetHooks({});
        InitialiseDynamicsBlocks();
        shell::ResetRandom();
        world::GameState() = world::GameStateRecord{};
        shell::FailNextAllocations(0);
        shell::EnableServiceCallLog(false);
        shell::TakeServiceCalls();
        Probe() = ProbeLog{};
    }

    // A new active block of a kind, with a generated name.
    static StrategyBlock* MakeBlock(int32_t kind, bool named = true) {
        StrategyBlock* b = AllocateStrategyBlock();
        if (b == nullptr) return nullptr;
        b->Kind = kind;
        if (named) AssignNewSBName(b);
        return b;
    }
};

}  // namespace kov::world::test
