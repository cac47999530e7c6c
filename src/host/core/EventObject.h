#pragma once

namespace GameCore {

// Event names the host's components announce.
class EventObject {
public:
    static constexpr const char* COMPLETE = "complete";
};

}  // namespace GameCore
