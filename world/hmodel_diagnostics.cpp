/*
 * Holds the strategy block and display block of the model being worked on, and builds the text of
 * reports about misplaced objects. The two pointers sit in one function-local record, reached
 * through plain accessors and not owned here. A report grows in the caller's string: the object
 * lines read the current strategy block, so it must be set first, the section lines use their
 * arguments, and WriteHModelReport sends the finished text to the log.
 */
#include "world/hmodel_diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "shell/core/dx_log.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::world {
namespace {

struct DiagnosticsState {
    StrategyBlock* strategyBlock = nullptr;
    DisplayBlock* displayBlock = nullptr;
};

DiagnosticsState& State() {
    static DiagnosticsState state;
    return state;
}

// A null string passed to %s is undefined behaviour, so a missing name prints as a question mark.
const char* NameOrUnknown(const char* name) {
    return name ? name : "?";
}

}  // namespace

StrategyBlock* HModelCurrentStrategyBlock() {
    return State().strategyBlock;
}
DisplayBlock* HModelCurrentDisplayBlock() {
    return State().displayBlock;
}
void SetHModelCurrentStrategyBlock(StrategyBlock* block) {
    State().strategyBlock = block;
}
void SetHModelCurrentDisplayBlock(DisplayBlock* block) {
    State().displayBlock = block;
}

bool IsMisplacedPosition(const shell::Vector3& p) {
    auto out = [](int32_t c) { return c > kMisplacedLimit || c < -kMisplacedLimit; };
    return out(p.x) || out(p.y) || out(p.z);
}

bool IsBeyondWorldLimit(const shell::Vector3& p) {
    constexpr int32_t kWorldLimit = 1000000;
    auto out = [](int32_t c) { return c > kWorldLimit || c < -kWorldLimit; };
    return out(p.x) || out(p.y) || out(p.z);
}

void AppendReportLine(std::string& text, const char* format, ...) {
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    // Output longer than 255 characters is cut, and a newline at its end is lost with it.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    text += line;
}

void AppendObjectLines(std::string& text, bool nearOrFar) {
    const StrategyBlock* block = State().strategyBlock;
    if (block == nullptr) {
        text += "Misplaced object has no SBptr.\n";
        return;
    }
    AppendReportLine(text, "Misplaced object is of type %d\n", block->Kind);
    if (nearOrFar) text += block->DisplayPtr ? "Object is Near.\n" : "Object is Far.\n";
}

void AppendSectionLines(std::string& text, const HModelController* controller, const HModelSection* section) {
    const char* name = section && section->Template ? section->Template->SectionName : nullptr;
    AppendReportLine(text, "Name of section: %s\n", NameOrUnknown(name));
    if (controller == nullptr) return;
    AppendReportLine(text, "It was playing sequence: %d,%d\n", controller->SequenceType,
                     controller->SequenceSubtype);
    AppendReportLine(text, "Sequence Timer = %d\n", controller->SequenceTimer);
    // Bits 3 and 4 are kHModelTweening and kHModelTweenFinished: 1 means tweening, 2 finished, 3
    // both.
    AppendReportLine(text, "Tweening flags %d\n", static_cast<int>((controller->ControllerFlags >> 3) & 3));
}

void WriteHModelReport(int line, const std::string& text) {
    shell::LogDxFileLine(line, "HModel");
    // The text goes in as an argument, so a percent sign in a section name is not read as a
    // format.
    shell::LogDxFormatted("%s", text.c_str());
}

void ResetHModelDiagnostics() {
    State() = DiagnosticsState{};
}

}  // namespace kov::world
