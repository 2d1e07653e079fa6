/*
 * Supplies the fixed banner text, a literal that callers must not free.
 */
#include "shell/version.h"

namespace kov::shell {

const char* ProgramBanner() { return "Veltrane 1.0"; }

}  // namespace kov::shell
