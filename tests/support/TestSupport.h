#pragma once
// Helpers shared by all test executables.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return root; }
    std::string str() const { return root.string(); }
    std::filesystem::path operator/(const std::string& name) const { return root / name; }

private:
    std::filesystem::path root;
};

void WriteFile(const std::filesystem::path& file, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& file);
// Every regular file below a folder with its bytes (empty when the folder is missing).
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);
// A file of tests/fixtures.
std::filesystem::path Fixture(const std::string& relative);
// Copies a fixture file or folder into dir and returns the copy's path.
std::filesystem::path CopyFixture(const std::string& relative, const std::filesystem::path& dir);

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs a program with an argument vector (no shell); stdin is /dev/null.
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv = {});
// Runs tavixt-cli.
CommandResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

// Makes a file or folder unchangeable for this process until the guard ends: immutable
// (the super-user is not stopped by permission bits), else without write permission. A
// folder then takes no new and loses no names; its files stay writable. Works() is false
// when neither could be done.
class Unchangeable {
public:
    explicit Unchangeable(const std::filesystem::path& path);
    ~Unchangeable();
    Unchangeable(const Unchangeable&) = delete;
    Unchangeable& operator=(const Unchangeable&) = delete;
    bool Works() const { return works; }

private:
    std::filesystem::path target;
    bool immutable = false;
    bool works = false;
    std::filesystem::perms before{};
};

// Replaces every "\n" by "\r\n" (texts in tests are written with bare line feeds).
std::string Crlf(const std::string& lf);

}  // namespace testsupport
