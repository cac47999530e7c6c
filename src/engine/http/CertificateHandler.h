#pragma once

#include <cstdint>
#include <span>

namespace Engine {

// A further check of a server's certificate on HTTPS connections. It is asked only after the
// standard chain and host-name verification accepted the certificate, so it can refuse a
// connection but never accept one that verification refused. Called from HttpClient::Pump on the
// main thread, once per new connection, with the server's own certificate in DER form, while the
// transfer waits for the answer; requests that carry a handler never reuse a connection or a TLS
// session, so every request is asked.
class CertificateHandler {
public:
    virtual ~CertificateHandler() = default;
    virtual bool ValidateCertificate(std::span<const uint8_t> certificate) {
        (void)certificate;
        return true;
    }
};

}  // namespace Engine
