// The game binary's entry point.
#include <cstdio>

#include "shell/version.h"

int main() {
    std::printf("%s\n", kov::shell::ProgramBanner());
    return 0;
}
