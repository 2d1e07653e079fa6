#include "npc/npc_parameters.h"

namespace kov::npc {
namespace {

// Rows 0-3 are the soldier marines' gaits, 4-7 the other marines' (the same numbers), 8 and 9 the
// Zharkrin's, 10 the Kurvanth's; row 11 ends the table.
constexpr int32_t kEndRowId = 11;
constexpr NPCParameterRow kRows[] = {
    {0, 1500, 1500},  {1, 1500, 1500}, {2, 4000, 4000}, {3, 10000, 10000}, {4, 1500, 1500},  {5, 1500, 1500},
    {6, 4000, 4000},  {7, 10000, 10000}, {8, 8000, 10000}, {9, 3000, 3000}, {10, 1000, 1000}, {kEndRowId, 0, 0},
};

}  // namespace

const NPCParameterRow* FindNPCParameters(int32_t id) {
    if (id < 0) return nullptr;
    for (const NPCParameterRow& row : kRows) {
        if (row.Id == kEndRowId) break;
        if (row.Id == id) return &row;
    }
    return nullptr;
}

}  // namespace kov::npc
