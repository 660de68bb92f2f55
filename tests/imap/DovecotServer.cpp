/*
 * Starts and stops a private Dovecot IMAP instance for the tests, and runs helper programs without
 * a shell. Start checks for the binary and makes a temporary folder. It then creates a self-signed
 * certificate with openssl and reads its SHA-256 fingerprint, writes a passwd-file and a
 * dovecot.conf that listen on two free loopback ports, and hands the folder to nobody under root.
 * Last it launches the master in the foreground and polls until both ports accept. Doveadm and
 * KillConnections need the folder's configuration and the master pid from Start, and Stop, also
 * called by the destructor, ends the master and deletes the folder.
 */
#include "DovecotServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Binds to port 0 so the kernel picks an unused loopback port, reads the number back, and closes
// the socket so Dovecot can bind it. Returns 0 when bind or getsockname fails.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

// Forks and runs the command through execvp, which searches PATH, and returns the child's pid, or
// -1 when fork fails. In the child, stdout goes to outFd when one is given and to /dev/null
// otherwise; stdin and stderr always go to /dev/null. Exit code 127 marks a failed exec.
pid_t Spawn(const std::vector<std::string>& command, int outFd) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (outFd >= 0) dup2(outFd, 1);
        // Nothing of the test's own outputs stays open in a server that outlives a command.
        const int devnull = open("/dev/null", O_RDWR);
        if (outFd < 0) dup2(devnull, 1);
        dup2(devnull, 0);
        dup2(devnull, 2);
        std::vector<char*> argv;
        for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

}  // namespace

// The parent closes its copy of the pipe's write end so that read sees end-of-file once the child
// exits. It drains the pipe before waitpid, so a child that writes more than the pipe holds cannot
// block. Returns -1 for a failed pipe, fork or wait, or for a child killed by a signal.
int RunTool(const std::vector<std::string>& command, std::string* output) {
    int pipeFds[2] = {-1, -1};
    if (output && pipe(pipeFds) != 0) return -1;
    const pid_t pid = Spawn(command, output ? pipeFds[1] : -1);
    if (output) {
        close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CDovecotServer::~CDovecotServer() { Stop(); }

// Under root, prefixes the command with setpriv so that it runs as nobody:nogroup with no
// supplementary groups; otherwise the command is returned unchanged.
std::vector<std::string> CDovecotServer::AsServerUser(const std::vector<std::string>& command) const {
    if (!asNobody) return command;
    std::vector<std::string> wrapped = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

bool CDovecotServer::Start(const STR_DOVECOT_OPTIONS& options) {
    const char* binary = "/usr/sbin/dovecot";
    if (access(binary, X_OK) != 0) {
        why = "dovecot is not installed (package dovecot-imapd)";
        return false;
    }
    asNobody = geteuid() == 0;
    // mkdtemp replaces the XXXXXX in place, so pattern holds the created path afterwards.
    char pattern[] = "/tmp/tavix-dovecot-XXXXXX";
    if (!mkdtemp(pattern)) {
        why = "no temporary folder";
        return false;
    }
    folder = pattern;
    fs::create_directories(folder + "/base");
    fs::create_directories(folder + "/state");
    fs::create_directories(folder + "/home");
    // The certificate, made now: self-signed for 127.0.0.1.
    if (RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/key.pem", "-out",
                    folder + "/cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1"}) != 0) {
        why = "openssl cannot make a test certificate";
        return false;
    }
    std::string text;
    // The output is a label, '=', then the colon-separated hex; the part after the first '=' is
    // kept and its line ending stripped. If this command fails, fingerprint stays empty and Start
    // goes on.
    RunTool({"openssl", "x509", "-in", folder + "/cert.pem", "-noout", "-fingerprint", "-sha256"}, &text);
    const size_t equals = text.find('=');
    if (equals != std::string::npos) fingerprint = text.substr(equals + 1);
    while (!fingerprint.empty() && (fingerprint.back() == '\n' || fingerprint.back() == '\r')) fingerprint.pop_back();

    uid_t uid = geteuid();
    gid_t gid = getegid();
    std::string userName, groupName;
    if (asNobody) {
        const passwd* nobody = getpwnam("nobody");
        const group* nogroup = getgrnam("nogroup");
        if (!nobody || !nogroup) {
            why = "no user nobody / group nogroup to run dovecot as (it refuses to run as root)";
            return false;
        }
        uid = nobody->pw_uid;
        gid = nogroup->gr_gid;
        userName = "nobody";
        groupName = "nogroup";
    } else {
        const passwd* me = getpwuid(uid);
        const group* mine = getgrgid(gid);
        userName = me ? me->pw_name : std::to_string(uid);
        groupName = mine ? mine->gr_name : std::to_string(gid);
    }
    {
        // One line per user, user1 to userN, in passwd-file form: name, {PLAIN} password, uid,
        // gid, an empty field, then a home folder under the temporary folder.
        std::ofstream users(folder + "/passwd");
        for (int i = 1; i <= options.users; ++i)
            users << "user" << i << ":{PLAIN}" << password << ":" << uid << ":" << gid << "::" << folder << "/home/user" << i
                  << "\n";
    }
    // The two ports are drawn separately, and the plain port is redrawn until it differs from the
    // TLS port.
    tlsPort = FreePort();
    plainPort = FreePort();
    while (plainPort == tlsPort) plainPort = FreePort();
    {
        std::ofstream conf(folder + "/dovecot.conf");
        // instance_name carries the pid and the TLS port so that parallel runs do not share an
        // instance. The base and state folders keep runtime files inside the temporary folder, and
        // the chroot settings are emptied because chrooting needs root.
        conf << "base_dir = " << folder << "/base\n"
             << "state_dir = " << folder << "/state\n"
             << "instance_name = tavix-test-" << getpid() << "-" << tlsPort << "\n"
             << "listen = 127.0.0.1\n"
             << "protocols = imap\n"
             << "default_login_user = " << userName << "\n"
             << "default_internal_user = " << userName << "\n"
             << "default_internal_group = " << groupName << "\n"
             << "first_valid_uid = 0\nfirst_valid_gid = 0\n"
             << "ssl = yes\nssl_cert = <" << folder << "/cert.pem\nssl_key = <" << folder << "/key.pem\n"
             << "log_path = " << folder << "/dovecot.log\n"
             << "auth_mechanisms = plain login\n"
             << "disable_plaintext_auth = no\n"
             << "auth_failure_delay = 0\n"
             << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " << folder << "/passwd\n}\n"
             << "userdb {\n  driver = passwd-file\n  args = username_format=%u " << folder << "/passwd\n}\n"
             << "mail_location = maildir:~/Maildir\n"
             << "service imap-login {\n  inet_listener imap {\n    address = 127.0.0.1\n    port = " << plainPort
             << "\n  }\n  inet_listener imaps {\n    address = 127.0.0.1\n    port = " << tlsPort
             << "\n    ssl = yes\n  }\n  chroot =\n}\n"
             << "service anvil {\n  chroot =\n}\n"
             << "service stats {\n  chroot =\n}\n"
             << "protocol imap {\n  mail_max_userip_connections = 100\n}\n"
             << "namespace inbox {\n  inbox = yes\n  mailbox Trash {\n    special_use = \\Trash\n    auto = create\n  }\n"
             << "  mailbox Archive {\n    auto = create\n  }\n}\n";
        // Replaces the advertised capabilities with a list that lacks MOVE and UIDPLUS.
        if (!options.moveAndUidPlus)
            conf << "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE LITERAL+ NAMESPACE CHILDREN "
                    "UNSELECT SPECIAL-USE LIST-EXTENDED\n";
    }
    // Under root, the whole folder, including the key and the passwd-file, goes to the server user
    // so that the processes running as nobody can read and write it. The error_code keeps the
    // iteration from throwing.
    if (asNobody) {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) chown(entry.path().c_str(), uid, gid);
        chown(folder.c_str(), uid, gid);
    }
    // -F keeps the master in the foreground, so the Spawn child is the master itself and waitpid
    // can watch it.
    master = Spawn(AsServerUser({binary, "-F", "-c", folder + "/dovecot.conf"}), -1);
    // Polls up to 200 times at 50 ms, about 10 seconds. If the master exits early, its log goes
    // into why; on a timeout, Stop kills it and removes the folder.
    for (int i = 0; i < 200; ++i) {
        if (Accepts(tlsPort) && Accepts(plainPort)) return true;
        int status = 0;
        if (waitpid(master, &status, WNOHANG) == master) {
            master = -1;
            std::ifstream log(folder + "/dovecot.log");
            std::stringstream s;
            s << log.rdbuf();
            why = "dovecot stopped at start: " + s.str();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "dovecot does not accept connections";
    Stop();
    return false;
}

int CDovecotServer::Doveadm(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"doveadm", "-c", folder + "/dovecot.conf"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunTool(AsServerUser(command));
}

// Reads each numeric /proc entry's stat line and takes the name between the first '(' and the last
// ')'. It then reads the state and the parent pid after it, and SIGKILLs the processes named imap
// whose parent is the master. Returns the count killed, or 0 when /proc cannot be opened.
int CDovecotServer::KillConnections() {
    // The IMAP processes are the master's children named "imap".
    int killed = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string name = line.substr(open + 1, close - open - 1);
        // close + 2 skips ") ", so "1234 (imap) S 1200 ..." gives state S and parent 1200.
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == master && name == "imap" && kill(pid, SIGKILL) == 0) ++killed;
    }
    closedir(proc);
    return killed;
}

// Sends SIGTERM and waits up to 100 × 50 ms, 5 seconds, then SIGKILLs and reaps the master.
// Setting master to -1 makes repeated calls skip this, and remove_all's error_code keeps the
// destructor from throwing.
void CDovecotServer::Stop() {
    if (master > 0) {
        kill(master, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(master, &status, WNOHANG) == master) {
                master = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (master > 0) {
            kill(master, SIGKILL);
            waitpid(master, &status, 0);
            master = -1;
        }
    }
    if (!folder.empty()) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        folder.clear();
    }
}
