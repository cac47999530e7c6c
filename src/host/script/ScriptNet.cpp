// Script surface of the downloads: the scheduler, its tasks and batches, and the certificate handler.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "host/net/DownloadManager.h"
#include "host/net/DownloadTask.h"
#include "host/net/IgnoreCertificateHandler.h"
#include "host/net/MultiDownloadTaskHolder.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptConversions.h"

namespace {

// A text that scripts may leave nil (no digest, no temporary path).
struct OptionalText {
    // Empty when the script passed nil or left the argument out. A string of zero length still
    // counts as a value.
    std::optional<std::string> value;
};

// The parallel arrays of a batch: a Lua array (from 1) of elements, or nil for none.
template <class E>
struct ScriptArray {
    // Entry n of the Lua table lands at items[n - 1]. Nil and an empty table both end up as an
    // empty vector, so the receiver cannot tell them apart.
    std::vector<E> items;
};

}  // namespace

namespace Engine {

// Lets a bound lambda take OptionalText as a parameter: Is answers whether the argument fits, Get
// converts it.
template <>
struct LuaStack<OptionalText> {
    // None is the type of an argument that was left out at the end of a call, so it is accepted
    // just like nil. A number is not in the list and is refused.
    static bool Is(LuaContext c, int i) {
        LuaType type = LuaApi::Type(c.L, i);
        return type == LuaType::Nil || type == LuaType::None || type == LuaType::String;
    }
    static OptionalText Get(LuaContext c, int i) {
        LuaType type = LuaApi::Type(c.L, i);
        // Absence must be settled before the string conversion below, which expects a value to be
        // there.
        if (type == LuaType::Nil || type == LuaType::None) {
            return {};
        }
        // The text is copied into a std::string, so it stays valid after Lua drops its own value.
        return {LuaStack<std::string>::Get(c, i)};
    }
};

// Works for any element type that has its own LuaStack conversion; the bindings below use it for
// texts and for 64-bit sizes.
template <class E>
struct LuaStack<ScriptArray<E>> {
    // Checks only the container, not its entries. A table with a wrong entry passes here and is
    // reported by Get, which can name the position.
    static bool Is(LuaContext c, int i) {
        LuaType type = LuaApi::Type(c.L, i);
        return type == LuaType::Nil || type == LuaType::None || type == LuaType::Table;
    }
    // Reads entries 1 to count in order, pushing one at a time, checking it, converting it and
    // popping it, so the Lua stack is as high afterwards as before.
    static ScriptArray<E> Get(LuaContext c, int i) {
        ScriptArray<E> array;
        LuaType type = LuaApi::Type(c.L, i);
        if (type == LuaType::Nil || type == LuaType::None) {
            return array;
        }
        // Guards a caller that reaches Get without asking Is first; the raw reads below require a
        // table.
        if (type != LuaType::Table) {
            detail::ThrowExpected(c, i, "table");
        }
        // A negative index counts from the top and would shift with each push. With five values on
        // the stack, -1 means slot 5, but after one push it means slot 6, so the position is fixed
        // first.
        int table = LuaApi::AbsIndex(c.L, i);
        // Lua's length is only well defined for a table without gaps: for {"a", nil, "c"} it may
        // be 3 or 1. Scripts should therefore not leave nil holes in these arrays.
        std::size_t count = LuaApi::ObjLen(c.L, table);
        array.items.reserve(count);
        for (std::size_t n = 1; n <= count; ++n) {
            // A raw read bypasses metamethods, so no script code runs in the middle of the loop.
            // The entry is now at -1.
            LuaApi::RawGetI(c.L, table, static_cast<int>(n));
            if (!LuaStack<E>::Is(c, -1)) {
                // The description has to be taken while the entry is still on the stack; the next
                // line removes it.
                std::string got = LuaApi::Describe(c.L, -1);
                LuaApi::SetTop(c.L, -2);
                // The error points at the argument and names the entry by its Lua position: a bad
                // second element gives "entry 2 is " followed by the description.
                throw LuaArgumentError(table, "entry " + std::to_string(n) + " is " + got);
            }
            array.items.push_back(LuaStack<E>::Get(c, -1));
            // Setting the top to -2 pops exactly one value. Without it a table of 1000 entries
            // would leave 1000 values on the stack.
            LuaApi::SetTop(c.L, -2);
        }
        return array;
    }
};

}  // namespace Engine

namespace GameCore::Registrations {

using ::Engine::LuaState;
using Net::DownloadManager;
using Net::DownloadTask;
using Net::MultiDownloadTaskHolder;
using Net::OnNetworkErrorDelegate;
using Net::OnRequestCompleteDelegate;
using Texts = ScriptArray<std::string>;
using Sizes = ScriptArray<std::uint64_t>;

void RegisterDownloadManager(LuaState& lua) {
    using M = DownloadManager;
    // Download is bound twice: one form takes the six separate values, the other a ready task.
    // Instance spells out its M& return type because a lambda would otherwise deduce M and try to
    // return a copy instead of the shared manager.
    lua.Class<M>("DownloadManager")
        .Constructor([](std::int32_t maxTaskCount, std::int32_t bufferSize) {
            return std::make_shared<M>(maxTaskCount, bufferSize);
        })
        .Method("SetTempDownloadRoot",
                [](M& m, const OptionalText& root) { m.SetTempDownloadRoot(root.value); })
        .Method("Download",
                [](M& m, const std::string& url, const std::string& fullpath, const OptionalText& md5,
                   std::uint64_t size, OnRequestCompleteDelegate onComplete,
                   OnNetworkErrorDelegate onNetworkError) {
                    // A nil md5 travels on as an empty optional. The delegates arrive by value and
                    // are moved along, and the result goes back to the script, whereas the form
                    // that takes a task returns nothing.
                    return m.Download(url, fullpath, md5.value, size, std::move(onComplete),
                                      std::move(onNetworkError));
                })
        .Method("Download", [](M& m, std::shared_ptr<DownloadTask> task) { m.Download(std::move(task)); })
        .Method("BatchDownload",
                [](M& m, const Texts& url, const Texts& fullpath, const Texts& md5, const Sizes& size,
                   OnRequestCompleteDelegate onSingleTaskComplete,
                   OnRequestCompleteDelegate onAllTaskComplete, OnNetworkErrorDelegate onNetworkError) {
                    // The four arrays are parallel: the third url belongs with the third fullpath,
                    // md5 and size. An array given as nil arrives here as an empty vector, and
                    // lengths are passed on without being compared in this layer.
                    return m.BatchDownload(url.items, fullpath.items, md5.items, size.items,
                                           std::move(onSingleTaskComplete), std::move(onAllTaskComplete),
                                           std::move(onNetworkError));
                })
        .Method("StopDownload", &M::StopDownload)
        .Method("GetDownloadedBytes", &M::GetDownloadedBytes)
        .Method("GetDownloadingTaskById", &M::GetDownloadingTaskById)
        .Method("GetDownloadProgress", &M::GetDownloadProgress)
        .Method("GetTotalDownloadedBytes", &M::GetTotalDownloadedBytes)
        .Method("GetTotalBytes", &M::GetTotalBytes)
        .Method("Update", &M::Update)
        .Property("IsDownloading", &M::IsDownloading)
        .Property("Timeout", &M::Timeout, &M::SetTimeout)
        .Property("MaxRetryTime", &M::MaxRetryTime, &M::SetMaxRetryTime)
        .Property("StackTimeOut", &M::StackTimeOut, &M::SetStackTimeOut)
        .StaticProperty("Instance", []() -> M& { return M::Instance(); });
}

void RegisterDownloadTask(LuaState& lua) {
    using T = DownloadTask;
    // Optional texts come in as OptionalText, which accepts nil, and are unwrapped to
    // std::optional for the task. That is why md5CheckCode and temppath are getter and setter
    // pairs while fullpath is a plain field.
    lua.Class<T>("DownloadTask")
        .Constructor([](const std::string& url, const std::string& fullpath, const OptionalText& md5,
                        std::uint64_t size) { return std::make_shared<T>(url, fullpath, md5.value, size); })
        .Method("SetAllowFileResumeFromBreakPoint", &T::SetAllowFileResumeFromBreakPoint)
        .Method("SetDownloadPath", [](T& t, const OptionalText& path) { t.SetDownloadPath(path.value); })
        .Method("Start", &T::Start)
        // Scripts hand over a byte string; only its length matters, the task writes over it.
        .Method("SetAllocBuffer",
                [](T& t, const Bytes& buffer) {
                    // Copies the bytes into a fresh vector with shared ownership, so what the task
                    // writes goes into that copy and the script's own string stays as it was.
                    t.SetAllocBuffer(std::make_shared<std::vector<std::uint8_t>>(buffer));
                })
        .Method("GetDownloadedBytes", &T::GetDownloadedBytes)
        .Method("GetTotalBytes", &T::GetTotalBytes)
        .Property(
            "md5CheckCode", [](const T& t) { return t.md5CheckCode; },
            [](T& t, const OptionalText& md5) { t.md5CheckCode = md5.value; })
        .Field("fullpath", &T::fullpath)
        .Property(
            "temppath", [](const T& t) { return t.temppath; },
            [](T& t, const OptionalText& path) { t.temppath = path.value; });
}

void RegisterMultiDownloadTaskHolder(LuaState& lua) {
    using H = MultiDownloadTaskHolder;
    // The manager is taken by reference, so a script must hand over an existing one. Unlike
    // BatchDownload, which receives its callbacks as arguments, the holder exposes them as fields.
    lua.Class<H>("MultiDownloadTaskHolder")
        .Constructor([](DownloadManager& manager, const Texts& url, const Texts& fullpath, const Texts& md5,
                        const Sizes& size) {
            return H::Create(manager, url.items, fullpath.items, md5.items, size.items);
        })
        .Method("GetDownloadedBytes", &H::GetDownloadedBytes)
        .Method("GetTotalBytes", &H::GetTotalBytes)
        .Method("GetProgress", &H::GetProgress)
        .Field("onAllTaskComplete", &H::onAllTaskComplete)
        .Field("onNetworkError", &H::onNetworkError)
        .Field("onSingleTaskComplete", &H::onSingleTaskComplete)
        .Property("Count", &H::Count)
        .Property("DownloadedCount", &H::DownloadedCount);
}

void RegisterIgnoreCertificateHandler(LuaState& lua) {
    using C = Net::IgnoreCertificateHandler;
    lua.Class<C>("IgnoreCertificateHandler").Constructor([] { return std::make_shared<C>(); });
}

}  // namespace GameCore::Registrations
