#pragma once
// A stand-in for Thunderbird: a script named "thunderbird" in a temporary folder that waits
// until it is asked to end. Tests select it by its process id, so nothing else on the
// machine is ever found or signalled. It can run as another user (root only can start it
// so): the folder must then be readable by everyone.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "thunderbird/ProcessControl.h"

namespace tbtest {
class DummyThunderbird {
public:
    // The user id nobody has on Debian.
    static constexpr uid_t kNobody = 65534;
    // Why a dummy cannot run as another user here; empty when it can.
    static std::string WhyNoOtherUser() {
        if (geteuid() != 0)
            return "starting a process as another user needs root; these tests run as uid " + std::to_string(geteuid());
        return {};
    }

    DummyThunderbird(const std::string& folder, const std::vector<std::string>& arguments,
                     const std::string& name = "thunderbird", uid_t runAs = static_cast<uid_t>(-1)) {
        script = folder + "/" + name;
        expectedComm = name.substr(0, 15) + "\n";
        testsupport::WriteFile(script, "#!/bin/sh\ntrap 'kill $child 2>/dev/null; exit 0' TERM\nsleep 60 </dev/null >/dev/null 2>&1 &\nchild=$!\nwait $child\n");
        chmod(script.c_str(), 0755);
        std::vector<std::string> all{script};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);  // a group of its own, so that its sleep can be ended with it
            if (runAs != static_cast<uid_t>(-1)) {
                // Real, effective and saved ids all become the other user's.
                if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(runAs)) != 0 || setuid(runAs) != 0)
                    _exit(126);
            }
            execv(script.c_str(), argv.data());
            _exit(127);
        }
        // Wait until the script runs under its own name and has set its trap.
        for (int i = 0; i < 500 && !Started(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~DummyThunderbird() {
        if (pid > 0 && !reaped) {
            Kill();
            waitpid(pid, nullptr, 0);
        }
    }
    // Ends the script and its sleep at once (only this dummy's own process group).
    void Kill() const {
        if (pid > 0 && kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
    }
    bool Started() const {
        const std::string comm = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/comm");
        const std::string children = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        return comm == expectedComm && !children.empty();
    }
    // True when the process has ended (within ten seconds); reaps it.
    bool Ended() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // True when the process is still there after a short wait (a signal it got has had time to act).
    bool StillRunning() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int status = 0;
        if (reaped || waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            return false;
        }
        return Started();
    }
    ProcessSelector OnlyThis() const {
        const int mine = pid;
        return [mine](const STR_PROCESS& p) { return p.pid == mine; };
    }

    std::string script;
    std::string expectedComm;
    pid_t pid = -1;
    bool reaped = false;
};
}  // namespace tbtest
