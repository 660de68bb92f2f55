// The installed layout, the manual page and the bash completion, each checked against what
// the program itself accepts.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "cli/Commands.h"

using testsupport::CommandResult;
using testsupport::ReadFile;
using testsupport::RunCli;
using testsupport::RunProgram;
using testsupport::TempDir;

namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string>;

// A section of "tavixt-cli ... --help": the long options and the subcommands it lists.
struct HelpText {
    Names options;
    std::vector<std::string> subcommands;
};

// Runs the program with the given path plus "--help", requires exit code 0, and sorts each output
// line into an option or a subcommand. A line ending in ':' is a heading. Only "Subcommands:"
// switches to collecting subcommands, and any other heading switches back to options.
HelpText ReadHelp(const std::vector<std::string>& path) {
    std::vector<std::string> args = path;
    args.push_back("--help");
    const CommandResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    HelpText help;
    std::istringstream lines(r.out);
    std::string line;
    bool inSubcommands = false;
    // Leading whitespace, an optional short form such as "-h,", then the long option, which is
    // captured. A line such as "  -h, --help  Show help" yields "--help", and a line naming only a
    // short option yields nothing.
    static const std::regex option(R"(^\s+(?:-\w,)?(--[\w-]+))");
    // Needs exactly two spaces of indentation before a word character, so deeper-indented
    // continuation lines under "Subcommands:" are not taken for names. "  scan  Find ..." yields
    // "scan".
    static const std::regex subcommand(R"(^  (\w[\w-]*)\s)");
    while (std::getline(lines, line)) {
        // Blank lines are skipped without leaving the current heading's mode.
        if (line.empty()) continue;
        if (line.back() == ':') {
            inSubcommands = line == "Subcommands:";
            continue;
        }
        std::smatch m;
        // Subcommands keep the order the help prints them in, while options go into a set where
        // repeats collapse.
        if (inSubcommands && std::regex_search(line, m, subcommand)) help.subcommands.push_back(m[1]);
        else if (!inSubcommands && std::regex_search(line, m, option)) help.options.insert(m[1]);
    }
    return help;
}

// Every command path the program accepts, from its own --help texts: {}, {"scan"}, {"settings", "get"}.
std::map<std::vector<std::string>, HelpText> CommandPaths() {
    // Keyed by path. The map orders paths lexicographically, so the root path {} comes first.
    std::map<std::vector<std::string>, HelpText> out;
    // Depth-first walk from the root path. Each popped path's help is read, and one longer path
    // per listed subcommand is pushed. The walk ends when every reached help lists no subcommands.
    std::vector<std::vector<std::string>> pending = {{}};
    while (!pending.empty()) {
        const auto path = pending.back();
        pending.pop_back();
        const HelpText help = ReadHelp(path);
        for (const auto& sub : help.subcommands) {
            auto next = path;
            next.push_back(sub);
            pending.push_back(next);
        }
        out[path] = help;
    }
    return out;
}

// Joins with single spaces, giving "" for the root path. That matches the man page key for GLOBAL
// OPTIONS. For example, {"settings", "get"} becomes "settings get".
std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The manual page's sections of subcommands, by command path ("scan", "settings get"), with the
// options their tagged paragraphs name; "" is GLOBAL OPTIONS.
std::map<std::string, Names> ManPageOptions(const std::string& page) {
    std::map<std::string, Names> out;
    std::istringstream lines(page);
    std::string line, section, previous;
    // True only inside the GLOBAL OPTIONS and SUBCOMMANDS sections. Any other ".SH" heading turns
    // it off.
    bool inOptions = false;
    // Man sources escape hyphens as "\-", so a heading reads `.SS "tavixt\-cli settings get"`. The
    // captured path is unescaped below to "settings get".
    static const std::regex subsection(R"re(^\.SS "tavixt\\-cli (.*)"$)re");
    // A bold tag "\fB\-\-name\fR". Its escaped option name is captured and later unescaped to
    // "--name".
    static const std::regex alsoTagged(R"(\\fB(\\-\\-[\w\\-]+)\\fR)");
    while (std::getline(lines, line)) {
        std::smatch m;
        // Prefix test: rfind anchored at position 0 matches only if the line starts with ".SH ".
        if (line.rfind(".SH ", 0) == 0) {
            inOptions = line == ".SH GLOBAL OPTIONS" || line == ".SH SUBCOMMANDS";
            // Cleared so tags after GLOBAL OPTIONS are filed under "", and no subsection leaks
            // across a section heading.
            section.clear();
            // The "" entry is created even if no option is tagged, so the global section still
            // counts as a documented command path.
            if (line == ".SH GLOBAL OPTIONS") out[""];
        } else if (inOptions && std::regex_match(line, m, subsection)) {
            section = std::regex_replace(m[1].str(), std::regex(R"(\\-)"), "-");
            // Creates an empty set, so a subsection with no options is still listed as documented.
            out[section];
        } else if (inOptions && previous == ".TP") {
            // The tag line: one option, or "-h, --help" in the global list.
            for (auto it = std::sregex_iterator(line.begin(), line.end(), alsoTagged); it != std::sregex_iterator(); ++it)
                out[section].insert(std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
        }
        // Remembered so the next iteration can tell whether it holds the tag line that follows
        // ".TP".
        previous = line;
    }
    return out;
}

// Wraps the word in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the completion function on a command line whose last word is being completed.
std::vector<std::string> Complete(const std::vector<std::string>& words, const std::string& workDir = "/") {
    // Changes to workDir so file and folder completion lists that folder's entries. It then
    // sources the completion file and fills COMP_WORDS with the quoted words.
    std::string script = "cd " + workDir + " || exit 9\nsource '" TAVIX_COMPLETION "'\nCOMP_WORDS=(";
    for (const auto& w : words) script += " " + ShellQuoted(w);
    // COMP_CWORD points at the last word, so words must not be empty. Each COMPREPLY entry is
    // printed on its own line.
    script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) + "\n_tavixt_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const CommandResult r = RunProgram("/bin/bash", {"-c", script});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Any stderr output from the completion function fails the check, not just a nonzero exit.
    EXPECT_EQ(r.err, "");
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.push_back(line);
    // Sorted so callers can compare against sorted expectations regardless of the order the
    // completion function produces.
    std::sort(out.begin(), out.end());
    return out;
}

// True for effective uid 0 or membership in a group named sudo, wheel or admin, as listed by "id
// -Gn".
bool IsAdministrator() {
    // Mirrors the rule the settings store uses; only then does TavixT.cfg count.
    const CommandResult r = RunProgram("/usr/bin/id", {"-Gn"});
    std::istringstream groups(r.out);
    if (geteuid() == 0) return true;
    for (std::string g; groups >> g;)
        if (g == "sudo" || g == "wheel" || g == "admin") return true;
    return false;
}

}  // namespace

TEST(ManualPage, ListsEveryCommandAndExactlyTheOptionsEachAccepts) {
    const auto commands = CommandPaths();
    // Guards against help parsing silently failing. Then only the root would be found, and the
    // per-command comparisons would pass with almost nothing checked.
    ASSERT_GT(commands.size(), 10u);
    const auto page = ManPageOptions(ReadFile(TAVIX_MAN_PAGE));
    std::set<std::string> pageCommands, programCommands;
    // Collects every documented path, including "" and empty subsections, for the two-way
    // comparison at the end.
    for (const auto& [path, options] : page) pageCommands.insert(path);
    for (const auto& [path, help] : commands) {
        programCommands.insert(Joined(path));
        const auto it = page.find(Joined(path));
        if (it == page.end()) continue;  // reported below
        Names expected = help.options;
        // Subcommand sections must not repeat "--help", but the root's expected set keeps it.
        if (!path.empty()) expected.erase("--help");  // said once, in GLOBAL OPTIONS
        EXPECT_EQ(it->second, expected) << "options of \"tavixt-cli " << Joined(path) << "\"";
    }
    // Catches both commands missing from the page and page sections naming commands the program
    // lacks.
    EXPECT_EQ(pageCommands, programCommands);
}

TEST(ManualPage, NamesEveryExitCodeAndTheFilesAndSafety) {
    const std::string page = ReadFile(TAVIX_MAN_PAGE);
    const size_t exitStatus = page.find(".SH EXIT STATUS");
    ASSERT_NE(exitStatus, std::string::npos);
    // Cuts from the EXIT STATUS heading to the next ".SH". If no section follows, find returns
    // npos and the length wraps, so substr takes the rest of the page.
    const std::string exits = page.substr(exitStatus, page.find(".SH ", exitStatus + 1) - exitStatus);
    // Each exit code must appear as a tagged paragraph ".TP", ".B <number>".
    for (int code : {kExitOk, kExitFailure, kExitUsage, kExitThunderbirdRuns, kExitPartly})
        EXPECT_NE(exits.find(".TP\n.B " + std::to_string(code) + "\n"), std::string::npos) << code;
    for (const char* part : {".SH FILES", ".SH SAFETY", "Tavix.log", "Stats.xml", "registry.ini", "Tavix.ini",
                             "TavixT.cfg", "22 bytes", "undo"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    EXPECT_EQ(page.find('@'), std::string::npos) << "a template field was left unfilled";
    // groff reads the page without a warning.
    const CommandResult r = RunProgram("/usr/bin/groff", {"-man", "-ww", "-z", TAVIX_MAN_PAGE});
    // Exit code 127 skips the groff checks. Any other code must be 0 with empty stderr.
    if (r.exitCode != 127) {
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
    }
}

// For every command path, completing "--" must offer exactly that path's help options, "--help"
// included. Completing an empty word must offer exactly its subcommands, checked only for paths
// that have subcommands.
TEST(BashCompletion, OffersExactlyTheSubcommandsAndOptionsTheProgramAccepts) {
    for (const auto& [path, help] : CommandPaths()) {
        std::vector<std::string> words = {"tavixt-cli"};
        words.insert(words.end(), path.begin(), path.end());
        words.push_back("--");
        const auto offered = Complete(words);
        EXPECT_EQ(Names(offered.begin(), offered.end()), help.options) << "options after \"" << Joined(path) << "\"";
        // Reuses the word list, replacing "--" with an empty word being completed.
        words.back() = "";
        const auto subcommands = Complete(words);
        if (!help.subcommands.empty()) {
            EXPECT_EQ(Names(subcommands.begin(), subcommands.end()),
                      Names(help.subcommands.begin(), help.subcommands.end()))
                << Joined(path);
        }
    }
}

TEST(BashCompletion, ValuesOfOptionsAndArguments) {
    // The fixture holds two folders and one empty file. Every case runs inside this folder, so
    // relative names complete against it.
    TempDir dir;
    fs::create_directories(dir / "profile.default");
    fs::create_directories(dir / "Local Folders");
    testsupport::WriteFile(dir / "Inbox", "");
    using Words = std::vector<std::string>;
    const struct {
        Words line;
        Words expected;
    } cases[] = {
        {{"tavixt-cli", "scan", "--method", ""}, {"light", "standard"}},
        {{"tavixt-cli", "scan", "--action", "w"}, {"wipe"}},
        // "--action=t" comes as three words where "=" breaks words (bash's default), else as one.
        {{"tavixt-cli", "scan", "--action", "=", "t"}, {"transfer"}},
        {{"tavixt-cli", "scan", "--method", "="}, {"light", "standard"}},
        {{"tavixt-cli", "scan", "--action=t"}, {"transfer"}},
        {{"tavixt-cli", "scan", "--action", "=", "wipe", "--sp"}, {"--speed"}},
        {{"tavixt-cli", "explain", "--json", "--method", ""}, {"light", "standard"}},
        {{"tavixt-cli", "scan", "--speed", ""}, {"0", "1", "2", "3", "4"}},
        // A value is never taken for a subcommand, and options of the program fall through.
        {{"tavixt-cli", "--data-dir", "scan", "set"}, {"settings"}},
        {{"tavixt-cli", "--data-dir", "/tmp", "scan", "--me"}, {"--method"}},
        {{"tavixt-cli", "scan", "--data-dir", "pro"}, {"profile.default"}},
        {{"tavixt-cli", "settings", ""}, {"get", "set"}},
        // Folders for folder options, files for file options and file arguments.
        {{"tavixt-cli", "scan", "--profile", ""}, {"Local Folders", "profile.default"}},
        {{"tavixt-cli", "profiles", "--add", "p"}, {"profile.default"}},
        {{"tavixt-cli", "scan", "--destination", "I"}, {"Inbox"}},
        {{"tavixt-cli", "scan", "--profile", "Lo"}, {"Local Folders"}},
        {{"tavixt-cli", "scan", "--check", "Local\\ F"}, {"Local Folders"}},
        {{"tavixt-cli", "scan", "--check", "'Local F"}, {"Local Folders"}},
        {{"tavixt-cli", "messages", "--json", "I"}, {"Inbox"}},
        {{"tavixt-cli", "thunderbird", "--pid", ""}, {}},
    };
    // Complete returns sorted output, so each expected list is written in sorted order.
    for (const auto& c : cases) EXPECT_EQ(Complete(c.line, dir.str()), c.expected) << Joined(c.line);
}

// Installs with DESTDIR into a temporary root and runs the installed programs from there.
TEST(Install, DestdirLayoutRunsThroughTheBinLinks) {
    TempDir root;
    // The DESTDIR environment variable roots the "/usr" prefix under the temporary folder, so
    // every installed file lands below root/usr.
    const CommandResult install = RunProgram(TAVIX_CMAKE_COMMAND, {"--install", TAVIX_BUILD_DIR, "--prefix", "/usr"},
                                             {"DESTDIR=" + root.str()});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const fs::path usr = root / "usr";
    const fs::path privateDir = usr / "lib/tavix";

    std::vector<std::string> programs = {"tavixt-cli"};
    if (TAVIX_HAVE_GUI) programs.push_back("tavixt");
    if (TAVIX_HAVE_GUI) programs.push_back("kelvo");  // the server tool, started by tavixt from its own folder
    for (const auto& program : programs) {
        const fs::path link = usr / "bin" / program;
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/tavix") / program);  // relative: DESTDIR and chroots work
        EXPECT_TRUE(fs::is_regular_file(privateDir / program));
        // The real file must be executable by this process, not just present.
        EXPECT_EQ(access((privateDir / program).c_str(), X_OK), 0);
    }
    if (TAVIX_HAVE_LUMO) {
        // The viewer lies beside the executables, loads from there and has its three entry points.
        const fs::path viewer = privateDir / "libLumo.so";
        EXPECT_TRUE(fs::is_regular_file(viewer)) << "viewer beside the executables";
        // RTLD_NOW resolves all symbols at load, so a library with unresolved dependencies fails
        // here rather than at first call.
        void* library = dlopen(viewer.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << dlerror();
        if (library) {
            for (const char* entry : {"extInitialize", "extViewMessageRaw", "extFinish"})
                EXPECT_NE(dlsym(library, entry), nullptr) << entry;
        }
    }

    // The program is run through its bin link, not from the private folder.
    const std::string cli = (usr / "bin/tavixt-cli").string();
    const CommandResult version = RunProgram(cli, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Tavix 1.0.0.0\n");

    // The demo profile scanned by the installed program gives what the built program gives.
    TempDir work;
    // The demo generator prints the profile path as the first line of its stdout.
    const CommandResult demo = RunProgram(TAVIX_MAKE_DEMO_PATH, {(work / "demo").string()});
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    const std::string profile = demo.out.substr(0, demo.out.find('\n'));
    // Points home and config at the work folder and sets XDG_DATA_HOME to empty, so neither run
    // reads the user's real settings.
    const std::vector<std::string> env = {"HOME=" + work.str(), "XDG_DATA_HOME=", "XDG_CONFIG_HOME=" + (work / "config").string()};
    const std::vector<std::string> scan = {"--data-dir", (work / "data").string(), "scan", "--profile", profile, "--all",
                                           "--action", "display", "--json"};
    // The installed and built programs get identical arguments and environment, so their results
    // must match.
    const CommandResult installed = RunProgram(cli, scan, env);
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    const auto found = nlohmann::json::parse(installed.out);
    EXPECT_GT(found["duplicates"].size(), 0u);
    const CommandResult built = RunCli(scan, env);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // Record ids follow the order in which the workers finish: messages are compared by place.
    const auto places = [](const nlohmann::json& records) {
        std::set<std::pair<std::string, int64_t>> out;
        for (const auto& r : records) out.emplace(r["mailfolder"].get<std::string>(), r["offset"].get<int64_t>());
        return out;
    };
    const auto expected = nlohmann::json::parse(built.out);
    EXPECT_EQ(places(found["duplicates"]), places(expected["duplicates"]));
    EXPECT_EQ(places(found["originals"]), places(expected["originals"]));

    // Manual pages gzipped as Debian ships them, the completion, and the desktop entry.
    const CommandResult page = RunProgram("/bin/gzip", {"-dc", (usr / "share/man/man1/tavixt-cli.1.gz").string()});
    EXPECT_EQ(page.exitCode, 0);
    EXPECT_EQ(page.out, ReadFile(TAVIX_MAN_PAGE));
    EXPECT_EQ(ReadFile(usr / "share/bash-completion/completions/tavixt-cli"), ReadFile(TAVIX_COMPLETION));
    if (TAVIX_HAVE_GUI) {
        EXPECT_TRUE(fs::is_regular_file(usr / "share/man/man1/tavixt.1.gz"));
        EXPECT_TRUE(fs::is_regular_file(usr / "share/man/man1/kelvo.1.gz"));
        EXPECT_TRUE(fs::is_regular_file(usr / "share/applications/tavixt.desktop"));
        EXPECT_TRUE(fs::is_regular_file(usr / "share/icons/hicolor/scalable/apps/tavixt.svg"));
        const std::string entry = ReadFile(usr / "share/applications/tavixt.desktop");
        // "Exec=tavixt" may carry arguments after it, but the Icon line must match exactly.
        EXPECT_NE(entry.find("\nExec=tavixt"), std::string::npos);
        EXPECT_NE(entry.find("\nIcon=tavixt\n"), std::string::npos);
    }
    // Nothing else of the build (tests, generators) is installed.
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        const std::string name = entry.path().filename().string();
        // Fails on any name starting with "test_" and on the two generator tools.
        EXPECT_TRUE(name.rfind("test_", 0) != 0 && name != "tavixt-make-demo" && name != "tavixt-cli-manpage") << entry.path();
    }
}

// The program started through its bin/ link finds its own folder (TavixT.cfg beside the real
// executable): only administrators read that file.
TEST(Install, ProgramFindsItsFolderThroughTheLink) {
    if (!IsAdministrator()) GTEST_SKIP() << "TavixT.cfg counts for administrators only";
    TempDir root;
    const CommandResult install = RunProgram(TAVIX_CMAKE_COMMAND, {"--install", TAVIX_BUILD_DIR, "--prefix", "/usr"},
                                             {"DESTDIR=" + root.str()});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    // Written into the private folder beside the real executable, which the program can find only
    // by resolving its bin link.
    testsupport::WriteFile(root / "usr/lib/tavix/TavixT.cfg", "[Storage]\nSettingsInFile=0\n");
    TempDir work;
    // XDG_CONFIG_HOME decides where the registry file is expected below.
    const std::vector<std::string> env = {"HOME=" + work.str(), "XDG_CONFIG_HOME=" + (work / "config").string()};
    const CommandResult r = RunProgram((root / "usr/bin/tavixt-cli").string(),
                                       {"--data-dir", (work / "data").string(), "settings"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The registry store under XDG_CONFIG_HOME is expected. This shows the program read
    // SettingsInFile=0 from the file beside its real executable.
    EXPECT_NE(r.out.find("Settings store: registry " + (work / "config").string() + "/Tavix/registry.ini"),
              std::string::npos)
        << r.out;
}
