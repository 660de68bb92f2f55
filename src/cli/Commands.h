#pragma once
// Subcommands of tavixt-cli register themselves here, each from its own file, so that
// adding a subcommand never touches main.cpp.
#include <CLI/CLI.hpp>
#include <string>

struct CliContext {
    std::string dataDir;  // --data-dir; empty: the default data folder
    int exitCode = 0;     // set by the subcommand that ran
};

using CommandSetup = void (*)(CLI::App& app, CliContext& ctx);

struct CommandRegistration {
    // order: position in --help; setup adds the subcommand and its callback.
    CommandRegistration(int order, CommandSetup setup);
};

// Exit codes shared by all subcommands.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;           // bad input, unreadable file, refused request
constexpr int kExitThunderbirdRuns = 3;
constexpr int kExitPartly = 4;          // part of what was asked was done
