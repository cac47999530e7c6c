#pragma once

#include "engine/tween/Tween.h"

namespace Engine {

// A handle to a sequence: tweens, callbacks and intervals on one timeline that plays, loops and eases as
// one tween. Added tweens leave the manager's own update and are driven by the sequence (nested
// sequences keep their own loops; an endless nested loop count plays once). A tween can join one
// sequence only, before it has started; a sequence accepts additions until it completes, except from
// the callbacks of its own steps. Refused additions leave both as they were and log an error line.
class Sequence : public TweenApi<Sequence> {
public:
    Sequence() = default;
    explicit Sequence(TweenRef ref) : TweenApi(ref) {}

    Sequence Append(const Tween& tween);
    // Moves everything already in the sequence later by the tween's length.
    Sequence Prepend(const Tween& tween);
    // At the start time of the last tween or callback added.
    Sequence Join(const Tween& tween);
    Sequence Insert(float atPosition, const Tween& tween);
    Sequence AppendCallback(TweenCallback callback);
    Sequence PrependCallback(TweenCallback callback);
    Sequence InsertCallback(float atPosition, TweenCallback callback);
    Sequence AppendInterval(float interval);
    Sequence PrependInterval(float interval);
};

extern template class TweenApi<Sequence>;

}  // namespace Engine
