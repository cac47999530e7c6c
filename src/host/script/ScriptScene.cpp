// Script surface of the scene helpers: StringUtil, BatchUtil and TransformFollower.
#include <memory>
#include <string>
#include <vector>

#include "engine/lua/LuaContainers.h"
#include "engine/lua/LuaState.h"
#include "host/scene/BatchUtil.h"
#include "host/scene/StringUtil.h"
#include "host/scene/TransformFollower.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"
#include "host/script/ScriptConversions.h"

namespace GameCore::Registrations {

using ::Engine::LuaState;

// Scripts call StringUtil.subChars with a start index and a count, not an end index. Both go on
// unchanged, so what happens at the ends of the text is decided in StringUtil::subChars.
void RegisterStringUtil(LuaState& lua) {
    lua.Class<StringUtil>("StringUtil").Static("subChars", [](const std::string& text, int startIndex, int count) {
        return StringUtil::subChars(text, startIndex, count);
    });
}

// Each key is bound to the member itself, so a script write lands in the component with no setter
// between. The keys spell the members exactly, posMultifier included; changing a key breaks the
// scripts that use it.
void RegisterTransformFollower(LuaState& lua) {
    using F = TransformFollower;
    lua.Class<F>("TransformFollower")
        .Base<::Engine::Behaviour>()
        .Field("target", &F::target)
        .Field("followScale", &F::followScale)
        .Field("followLocal", &F::followLocal)
        .Field("followRotation", &F::followRotation)
        .Field("followOffset", &F::followOffset)
        .Field("posMultifier", &F::posMultifier);
    DeclareComponentType<F>(lua, "TransformFollower");
}

// The shared result array is one script value: indexed from 0, read in place, never copied.
void RegisterBatchUtil(LuaState& lua) {
    ::Engine::LuaRegisterList<float>(lua, "ArrayFloat");
    lua.Class<BatchUtil>("BatchUtil")
        .Static("batchGetPositions",
                [](const ::Engine::LuaArray<::Engine::Transform*>& transforms) {
                    // The wrapper exists for the argument conversion; the native call takes the
                    // plain list inside it.
                    return BatchUtil::batchGetPositions(transforms.items);
                });
}

}  // namespace GameCore::Registrations
