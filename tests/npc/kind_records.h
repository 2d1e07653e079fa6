// Lets a test hand a bare block the behaviour record of an NPC kind (a MarineData for kinds 9 and 10, a
// VraskData for 4, a QueenData for 5, an AutoGunData for 19) and have the NPC code read it as the kind's
// own, without running the kind: only the per-frame hook by which the code knows the record is put in
// place, and the hooks the test found come back when it ends. The records belong to the test; clear
// BehaviourData before a block holding one is destroyed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "npc/auto_gun.h"
#include "npc/marine_behaviour.h"
#include "npc/marine_data.h"
#include "npc/queen.h"
#include "npc/vrask_npc.h"
#include "world/behaviour_kinds.h"

namespace kov::npc::test {

class KindRecords {
public:
    explicit KindRecords(std::initializer_list<int32_t> kinds = {4, 5, 9, 10, 19}) {
        for (int32_t kind : kinds) {
            void (*perFrame)(world::StrategyBlock*) = PerFrameOf(kind);
            if (perFrame == nullptr) continue;
            const world::BehaviourKindHooks found = world::GetBehaviourKindHooks(kind);
            saved_.emplace_back(kind, found);
            world::BehaviourKindHooks hooks = found;
            hooks.perFrame = perFrame;
            world::RegisterBehaviourKindHooks(kind, hooks);
        }
    }
    ~KindRecords() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) world::RegisterBehaviourKindHooks(it->first, it->second);
    }
    KindRecords(const KindRecords&) = delete;
    KindRecords& operator=(const KindRecords&) = delete;

private:
    static void (*PerFrameOf(int32_t kind))(world::StrategyBlock*) {
        switch (kind) {
        case 4: return VraskBehaviour;
        case 5: return QueenBehaviour;
        case 9:
        case 10: return MarineBehaviour;
        case 19: return AutoGunBehaviour;
        default: return nullptr;
        }
    }

    std::vector<std::pair<int32_t, world::BehaviourKindHooks>> saved_;
};

}  // namespace kov::npc::test
