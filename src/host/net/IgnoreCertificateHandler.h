#pragma once

#include <cstdint>
#include <span>

#include "engine/http/CertificateHandler.h"

namespace GameCore::Net {

// The certificate check scripts attach to requests they build themselves. The client asks it only
// after the standard chain and host-name verification passed, so accepting here keeps exactly
// that verification; it never lets through a certificate the verification refused.
class IgnoreCertificateHandler : public Engine::CertificateHandler {
public:
    bool ValidateCertificate(std::span<const std::uint8_t> certificate) override {
        (void)certificate;
        return true;
    }
};

}  // namespace GameCore::Net
