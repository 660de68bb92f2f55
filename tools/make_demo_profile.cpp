// Writes the demo Thunderbird profile into the folder given as the only argument.
#include <cstdio>

#include "generators/DemoProfile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavixt-make-demo FOLDER\n");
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
