#pragma once
// The whole command tree of tavixt-cli: the program's description, --version, --data-dir and
// every subcommand registered from its Cmd*.cpp file. main.cpp parses with it; the build-time
// generator of the manual page and of the bash completion walks the same tree, so neither
// can list an option the program does not accept or miss one it does.
#include <CLI/CLI.hpp>

#include "cli/Commands.h"

void SetUpCliApp(CLI::App& app, CliContext& ctx);
