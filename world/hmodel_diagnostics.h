// The model code's shared working state and its misplacement reports: the strategy block and display
// block of the model being processed (set at the start of each pass, read by the level-of-detail choice,
// the blood kind and the reports), and the report lines written through the program-wide debug print.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/maths.h"

namespace kov::world {

struct DisplayBlock;
struct HModelController;
struct HModelSection;
struct StrategyBlock;

// Positions beyond this, either way, count as misplaced.
inline constexpr int32_t kMisplacedLimit = 999999;

StrategyBlock* HModelCurrentStrategyBlock();
DisplayBlock* HModelCurrentDisplayBlock();
void SetHModelCurrentStrategyBlock(StrategyBlock* block);
void SetHModelCurrentDisplayBlock(DisplayBlock* block);

// Whether a coordinate lies outside -999,999..999,999.
bool IsMisplacedPosition(const shell::Vector3& p);
// Whether a coordinate lies beyond +-1,000,000: outside the world, skipped by rays and refused to debris.
bool IsBeyondWorldLimit(const shell::Vector3& p);

// Builders of the report's lines, appended to text.
void AppendReportLine(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "Misplaced object is of type %d" with "Object is Near." / "Object is Far.", or "no SBptr".
void AppendObjectLines(std::string& text, bool nearOrFar);
// Section name, sequence, timer and tweening flags.
void AppendSectionLines(std::string& text, const HModelController* controller, const HModelSection* section);
// Writes the report through the debug print with the model code's source name.
void WriteHModelReport(int line, const std::string& text);

// Forgets the current blocks, for tests.
void ResetHModelDiagnostics();

}  // namespace kov::world
