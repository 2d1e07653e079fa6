// A set of behaviour-kind numbers, for the rules that name kinds by the list.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

#include "world/behaviour_kinds.h"

namespace kov::world {

class KindSet {
public:
    KindSet(std::initializer_list<int32_t> kinds) {
        for (int32_t k : kinds) bits_.set(static_cast<size_t>(k));
    }
    bool Has(int32_t kind) const {
        return kind >= 0 && kind <= kLastBehaviourKind && bits_.test(static_cast<size_t>(kind));
    }

private:
    std::bitset<kLastBehaviourKind + 1> bits_;
};

}  // namespace kov::world
