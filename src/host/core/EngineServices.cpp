/*
 * Holds one process-wide record, empty until Install replaces it whole; members left unset in the
 * new record become empty.
 */
#include "host/core/EngineServices.h"

#include <utility>

namespace GameCore {
namespace {

EngineServices& Slot() {
    static EngineServices services;
    return services;
}

}  // namespace

void EngineServices::Install(EngineServices services) {
    Slot() = std::move(services);
}

const EngineServices& EngineServices::Installed() {
    return Slot();
}

}  // namespace GameCore
