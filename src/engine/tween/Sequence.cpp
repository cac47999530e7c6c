/*
 * Puts tweens, callbacks and gaps on a sequence's timeline. A call resolves its own handle to a
 * SequenceCore and does nothing if that fails. A tween to be added is resolved too and checked by
 * CanNest(), then taken out of the manager's update and given to the core with a start time. That
 * time is the current duration, the last insert, zero or a given position. The handle is returned
 * in either case, so calls can be chained.
 */
#include "engine/tween/Sequence.h"

#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/detail/TweenCore.h"

namespace Engine {

using detail::SequenceCore;
using detail::TweenCore;

namespace {

// Maps negative, NaN and infinite times to 0, so a bad position lands at the start and a bad
// interval adds nothing. NaN fails the first comparison.
float Position(float value) {
    return value > 0.0f && std::isfinite(value) ? value : 0.0f;
}

// The cast is valid because kind is tested first. A dead handle and a core of another kind both
// give null, which callers take as nothing to do.
SequenceCore* AsSequence(TweenCore* core) {
    return core != nullptr && core->kind == detail::TweenKind::Sequence ? static_cast<SequenceCore*>(core)
                                                                        : nullptr;
}

// Length a tween takes inside a sequence, where endless loops play once.
float NestedLength(const TweenCore& tween) {
    // The delay counts once, before the loops: delay 0.5, duration 1 and 3 loops give 3.5, while
    // -1 or 0 loops give 1.5.
    int loops = tween.loops < 0 ? 1 : (tween.loops == 0 ? 1 : tween.loops);
    return tween.delay + tween.duration * static_cast<float>(loops);
}

// Logs the reason for a refusal under the caller's name and changes nothing itself, so it has to
// run before Unlisten(); a refused tween then stays where it was.
bool CanNest(SequenceCore& sequence, TweenCore* tween, const char* method) {
    if (tween == nullptr) {
        Log::Error(std::string(method) + ": the tween is not active");
        return false;
    }
    if (!tween->IsTopLevel()) {
        Log::Error(std::string(method) + ": the tween is already in a sequence");
        return false;
    }
    if (tween->HasStarted() || tween->isComplete) {
        Log::Error(std::string(method) + ": the tween has already started");
        return false;
    }
    // A top-level sequence can still be an ancestor of this one. If A holds B, B.Append(A) walks
    // from B to its parent A, finds the tween there and stops the cycle.
    for (TweenCore* holder = &sequence; holder != nullptr; holder = holder->parent) {
        if (holder == tween) {
            Log::Error(std::string(method) + ": a sequence cannot hold itself");
            return false;
        }
    }
    if (sequence.applying || sequence.isComplete) {
        Log::Error(std::string(method) + (sequence.applying ? ": cannot add while the sequence is stepping"
                                                            : ": the sequence has completed"));
        return false;
    }
    return true;
}

}  // namespace

Sequence Sequence::Append(const Tween& tween) {
    SequenceCore* sequence = AsSequence(Core());
    if (sequence == nullptr) {
        return *this;
    }
    TweenManager& manager = TweenManager::Instance();
    TweenCore* core = manager.Resolve(tween.GetRef());
    if (CanNest(*sequence, core, "Sequence::Append")) {
        // The tween leaves the manager's update first, or both the manager and the sequence would
        // step it.
        manager.Unlisten(core);
        sequence->Add(sequence->duration, core, nullptr, "Sequence::Append");
    }
    return *this;
}

Sequence Sequence::Prepend(const Tween& tween) {
    SequenceCore* sequence = AsSequence(Core());
    if (sequence == nullptr) {
        return *this;
    }
    TweenManager& manager = TweenManager::Instance();
    TweenCore* core = manager.Resolve(tween.GetRef());
    if (sequence->HasStarted()) {
        Log::Error("Sequence::Prepend: the sequence has already started");
        return *this;
    }
    if (CanNest(*sequence, core, "Sequence::Prepend")) {
        manager.Unlisten(core);
        // Shifts before adding, so the newcomer itself stays at 0. For a tween of length 2.5,
        // items at 0 and 2 move to 2.5 and 4.5.
        sequence->Shift(NestedLength(*core));
        sequence->Add(0.0f, core, nullptr, "Sequence::Prepend");
    }
    return *this;
}

Sequence Sequence::Join(const Tween& tween) {
    SequenceCore* sequence = AsSequence(Core());
    if (sequence == nullptr) {
        return *this;
    }
    TweenManager& manager = TweenManager::Instance();
    TweenCore* core = manager.Resolve(tween.GetRef());
    if (CanNest(*sequence, core, "Sequence::Join")) {
        manager.Unlisten(core);
        sequence->Add(sequence->lastInsert, core, nullptr, "Sequence::Join");
    }
    return *this;
}

Sequence Sequence::Insert(float atPosition, const Tween& tween) {
    SequenceCore* sequence = AsSequence(Core());
    if (sequence == nullptr) {
        return *this;
    }
    TweenManager& manager = TweenManager::Instance();
    TweenCore* core = manager.Resolve(tween.GetRef());
    if (CanNest(*sequence, core, "Sequence::Insert")) {
        manager.Unlisten(core);
        sequence->Add(Position(atPosition), core, nullptr, "Sequence::Insert");
    }
    return *this;
}

Sequence Sequence::AppendCallback(TweenCallback callback) {
    SequenceCore* sequence = AsSequence(Core());
    if (sequence != nullptr && callback) {
        sequence->Add(sequence->duration, nullptr, detail::MakeCallback(std::move(callback)),
                      "Sequence::AppendCallback");
    }
    return *this;
}

Sequence Sequence::PrependCallback(TweenCallback callback) {
    SequenceCore* sequence = AsSequence(Core());
    if (sequence != nullptr && callback) {
        // Unlike Prepend(), this shifts nothing: a callback has no length, so it sits at 0 beside
        // whatever already starts there.
        sequence->Add(0.0f, nullptr, detail::MakeCallback(std::move(callback)), "Sequence::PrependCallback");
    }
    return *this;
}

Sequence Sequence::InsertCallback(float atPosition, TweenCallback callback) {
    SequenceCore* sequence = AsSequence(Core());
    if (sequence != nullptr && callback) {
        sequence->Add(Position(atPosition), nullptr, detail::MakeCallback(std::move(callback)),
                      "Sequence::InsertCallback");
    }
    return *this;
}

Sequence Sequence::AppendInterval(float interval) {
    SequenceCore* sequence = AsSequence(Core());
    if (sequence == nullptr) {
        return *this;
    }
    if (sequence->applying || sequence->isComplete) {
        Log::Error(std::string("Sequence::AppendInterval: ") +
                   (sequence->applying ? "cannot add while the sequence is stepping"
                                       : "the sequence has completed"));
        return *this;
    }
    // An interval has no item of its own and is kept as a minimum length. A duration of 3 and an
    // interval of 2 set minDuration to 5.
    sequence->minDuration = sequence->duration + Position(interval);
    sequence->RecomputeDuration();
    return *this;
}

Sequence Sequence::PrependInterval(float interval) {
    SequenceCore* sequence = AsSequence(Core());
    if (sequence == nullptr) {
        return *this;
    }
    if (sequence->HasStarted()) {
        Log::Error("Sequence::PrependInterval: the sequence has already started");
        return *this;
    }
    sequence->Shift(Position(interval));
    return *this;
}

}  // namespace Engine
