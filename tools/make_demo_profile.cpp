// Writes the demo Thunderbird profile into the folder given as the only argument.
#include <cstdio>
#include <cstring>

#include "generators/DemoProfile.h"

namespace {
constexpr const char* kUsage =
    "usage: tavixt-make-demo FOLDER\n"
    "Writes a small Thunderbird profile with known duplicates into FOLDER and prints the\n"
    "profile folder (for tavixt-cli scan --profile).\n";
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An option is never taken for a folder name (a folder "--help" is written by nobody on purpose).
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        if (argc == 2 && argv[1][0] == '-') std::fprintf(stderr, "tavixt-make-demo: unknown option %s\n", argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    gen::DemoProfileInfo info;
    if (!gen::WriteDemoProfile(argv[1], &info)) {
        std::fprintf(stderr, "tavixt-make-demo: cannot write the demo profile into %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", info.profileDir.c_str());
    return 0;
}
