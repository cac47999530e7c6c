#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "support/TempDir.h"

namespace PlomTest {

// A real web server for integration tests: the system's nginx, run in the foreground as the
// current user on 127.0.0.1, with its config, pid file, logs, temporary paths and document root
// all inside a temporary folder. Stopped (and waited for) in the destructor.
class NginxServer {
public:
    // The nginx binary, or "" when it is not installed.
    static std::string FindBinary();

    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // A file below the document root.
    void WriteFile(const std::string& relative, const std::string& bytes);
    // Extra lines for the server block, e.g. "location = /old { return 302 /new; }".
    void AddServerLines(const std::string& lines) { serverLines += lines + "\n"; }
    // Also serve HTTPS with this PEM certificate and key.
    void EnableTls(const std::string& certificateFile, const std::string& keyFile);

    // False with the reason in LastError when nginx did not come up within a few seconds.
    [[nodiscard]] bool Start();
    void Stop();

    std::string Url(const std::string& path) const;
    std::string TlsUrl(const std::string& host, const std::string& path) const;
    uint16_t TlsPort() const { return tlsPort; }
    const std::string& LastError() const { return lastError; }
    const TempDir& Folder() const { return folder; }

private:
    bool Launch();

    TempDir folder;
    std::string serverLines;
    std::string certificate;
    std::string key;
    uint16_t port = 0;
    uint16_t tlsPort = 0;
    pid_t child = -1;
    std::string lastError;
};

}  // namespace PlomTest
