/*
 * Runs a private nginx for a test by generating its config, spawning the binary and polling its
 * loopback ports. Start calls Launch up to five times; Launch picks ports, writes nginx.conf from
 * the server lines and certificate paths set so far, and waits for a connection or an early exit.
 * The child member links the methods: posix_spawn fills it, and Stop or a failed Launch puts back
 * -1, meaning there is nothing to signal or reap. Server lines and TLS paths must be given before
 * Start, and a running server must be stopped before Start is called again, because the spawn
 * overwrites child.
 */
#include "support/http/NginxServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace PlomTest {

namespace {

// A port nobody listens on right now. nginx cannot report a port it picked itself, so there is a
// short window in which another process could take it; Start retries on a fresh one.
uint16_t FreePort() {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    // The address still has port 0, so bind lets the kernel choose an unused port and getsockname
    // reads it back. If either call fails, the function returns 0.
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (probe >= 0) {
        ::close(probe);
    }
    return port;
}

bool Accepts(uint16_t port) {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // A completed TCP handshake is the whole check. No request is sent, so on the TLS port this
    // shows that something listens, not that the certificate works.
    bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(probe);
    return connected;
}

}  // namespace

std::string NginxServer::FindBinary() {
    // The fixed paths are tried before PATH, so a system nginx wins, and one in an sbin folder is
    // found even when the user's PATH leaves that folder out.
    std::vector<std::string> candidates = {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"};
    if (const char* path = std::getenv("PATH")) {
        std::stringstream folders(path);
        std::string folder;
        while (std::getline(folders, folder, ':')) {
            candidates.push_back(folder + "/nginx");
        }
    }
    for (const std::string& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

NginxServer::NginxServer() {
    // nginx opens its log files without creating their folder, so these must exist before the
    // first launch.
    for (const char* sub :
         {"www", "temp/body", "temp/proxy", "temp/fastcgi", "temp/uwsgi", "temp/scgi", "logs"}) {
        std::filesystem::create_directories(folder.Path() / sub);
    }
}

NginxServer::~NginxServer() {
    Stop();
}

void NginxServer::WriteFile(const std::string& relative, const std::string& bytes) {
    folder.Write("www/" + relative, bytes);
}

void NginxServer::EnableTls(const std::string& certificateFile, const std::string& keyFile) {
    // Only the paths are stored. A non-empty certificate is what later makes Launch pick a second
    // port and add the ssl listener.
    certificate = certificateFile;
    key = keyFile;
}

std::string NginxServer::Url(const std::string& path) const {
    // Nothing is put between port and path, so path must bring its own leading slash. The port is
    // 0 until Launch has chosen one.
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string NginxServer::TlsUrl(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(tlsPort) + path;
}

bool NginxServer::Start() {
    if (FindBinary().empty()) {
        lastError = "nginx is not installed";
        return false;
    }
    // Any launch failure is retried, not just a lost port, and lastError keeps the reason of the
    // last attempt. If nginx runs but never answers, each attempt waits five seconds, so Start
    // takes at least 25 seconds to return false.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Launch()) {
            return true;
        }
    }
    return false;
}

bool NginxServer::Launch() {
    port = FreePort();
    // Port 0 doubles as the mark for "no TLS", which the wait loop below tests.
    tlsPort = certificate.empty() ? 0 : FreePort();
    std::string root = folder.Path().string();
    std::ostringstream config;
    // With no daemon and no master process, the spawned pid is the server itself, so signalling
    // and waiting for that one process is enough to end it.
    config << "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    if (::geteuid() == 0) {
        // Run as root, nginx would hand its temporary folders to "nobody"; keep them ours.
        config << "user root;\n";
    }
    config << "pid " << root << "/nginx.pid;\n"
           << "error_log " << root << "/logs/error.log warn;\n"
           << "events { worker_connections 256; }\n"
           << "http {\n"
           << "  access_log " << root << "/logs/access.log;\n"
           << "  client_body_temp_path " << root << "/temp/body;\n"
           << "  proxy_temp_path " << root << "/temp/proxy;\n"
           << "  fastcgi_temp_path " << root << "/temp/fastcgi;\n"
           << "  uwsgi_temp_path " << root << "/temp/uwsgi;\n"
           << "  scgi_temp_path " << root << "/temp/scgi;\n"
           << "  default_type application/octet-stream;\n"
           << "  server {\n"
           << "    listen 127.0.0.1:" << port << ";\n";
    if (!certificate.empty()) {
        config << "    listen 127.0.0.1:" << tlsPort << " ssl;\n"
               << "    ssl_certificate " << certificate << ";\n"
               << "    ssl_certificate_key " << key << ";\n";
    }
    // The extra lines land inside the server block, so they may hold location blocks but not
    // directives that belong to the http level.
    config << "    root " << root << "/www;\n" << serverLines << "  }\n}\n";
    std::string configFile = folder.Write("nginx.conf", config.str());

    std::string binary = FindBinary();
    std::string errorLog = root + "/logs/error.log";
    std::string output = root + "/logs/stderr.log";
    // The -e option names the log for errors raised before nginx has read error_log from the
    // config.
    std::vector<std::string> arguments = {binary, "-p", root + "/", "-c", configFile, "-e", errorLog};
    std::vector<char*> argv;
    // argv points into the strings of arguments, so that vector must stay unchanged until
    // posix_spawn has returned.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams open the same file, and O_APPEND keeps them from overwriting each other. The
    // file is also shared by all attempts, so an error text may include output of earlier ones.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int failed = posix_spawn(&child, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        child = -1;
        lastError = "cannot start " + binary;
        return false;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG the pid comes back only once nginx has ended, and that call reaps it.
        // Clearing child keeps a later Stop from signalling a pid the system may have reused.
        if (::waitpid(child, &status, WNOHANG) == child) {
            child = -1;
            lastError = "nginx exited at start-up: " + TempDir::Read(output);
            return false;
        }
        if (Accepts(port) && (tlsPort == 0 || Accepts(tlsPort))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    lastError = "nginx did not answer within five seconds: " + TempDir::Read(output);
    // nginx is still running here and must be ended before the next attempt overwrites child.
    Stop();
    return false;
}

void NginxServer::Stop() {
    // This makes a second Stop, such as the destructor's, do nothing. It also keeps -1 away from
    // kill, which would take it as every process the user may signal.
    if (child <= 0) {
        return;
    }
    ::kill(child, SIGTERM);
    // nginx gets five seconds to act on SIGTERM. After that SIGKILL, which cannot be caught, lets
    // the blocking waitpid return.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child = -1;
}

}  // namespace PlomTest
