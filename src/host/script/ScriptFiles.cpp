// Script surface of the virtual file system and the file services.
#include "engine/lua/LuaContainers.h"
#include "host/files/Crypto.h"
#include "host/files/FileEntry.h"
#include "host/files/FileUtility.h"
#include "host/files/VirtualFile.h"
#include "host/files/VirtualFileEntryConfig.h"
#include "host/files/VirtualFileGroupConfig.h"
#include "host/files/VirtualFileManager.h"
#include "host/files/VirtualFileTableConfig.h"
#include "host/files/ZipFileHelper.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptConversions.h"

namespace GameCore {
// Declared here because Init below only passes a GameEngine pointer along, for which the full
// class is not needed. It must stand in GameCore: declared inside Registrations it would be a
// different type.
class GameEngine;
}

namespace GameCore::Registrations {

using ::Engine::LuaArray;
using ::Engine::LuaRef;
using ::Engine::LuaState;

// Exposes lookup, table loading and the file records of the manager. LoadVirtualTable has two
// forms, one for a file name and one for a table already built, such as one from
// VirtualFileTableConfig.CreateFromContent. The directory properties are registered without
// setters, so scripts can read the paths but not redirect them.
void RegisterVirtualFileManager(LuaState& lua) {
    using M = GameCore::VirtualFileManager;
    using Files = LuaArray<std::shared_ptr<const GameCore::VirtualFile>>;
    lua.Class<M>("GameCore.VirtualFileManager")
        .Constructor([](const std::string& writablePath, const std::string& tempPath) {
            // Created as a shared pointer, so the object lives as long as someone still holds it.
            // Both arguments are strings, so swapping the writable path and the temporary path
            // would go unnoticed by the compiler.
            return std::make_shared<M>(writablePath, tempPath);
        })
        .Method("Init", [](M& m, GameEngine* engine) { return m.Init(engine); })
        .Method("SearchFile", &M::SearchFile)
        .Method("LoadVirtualTable", [](M& m, const std::string& fileName) { m.LoadVirtualTable(fileName); })
        .Method("LoadVirtualTable",
                [](M& m, const GameCore::VirtualFileTableConfig& table) { m.LoadVirtualTable(table); })
        .Method(
            "FindFilesByCategory",
            [](const M& m, const std::string& category) { return Files{m.FindFilesByCategory(category)}; })
        .Method("ClearTable", &M::ClearTable)
        .Method("GetRealPathByVirtualName", &M::GetRealPathByVirtualName)
        .Method("GetVirtualFileByVirtualName", &M::GetVirtualFileByVirtualName)
        .Method("AddVirtualFile", &M::AddVirtualFile)
        .Method("AddOrUpdateVirtualFile", &M::AddOrUpdateVirtualFile)
        .Method("IsVirtualFileRealExist", &M::IsVirtualFileRealExist)
        .Method("WriteFilesJson", [](M& m) { return m.WriteFilesJson(); })
        .Property("AssetPath", &M::AssetPath)
        .Property("CachePath", &M::CachePath)
        .Property("DlcPath", &M::DlcPath)
        .Property("TempPath", &M::TempPath)
        .Property("UserDataPath", &M::UserDataPath)
        .Property("ErrorLogPath", &M::ErrorLogPath)
        .Property("StatsLogPath", &M::StatsLogPath)
        .Property("WritablePath", &M::WritablePath);
}

// A plain record with writable fields. The script names are lower case here, while VirtualFile
// offers the same four values as Filename, Size, Hash and Md5, so script code cannot use the two
// kinds of object interchangeably.
void RegisterVirtualFileEntryConfig(LuaState& lua) {
    using E = GameCore::VirtualFileEntryConfig;
    lua.Class<E>("GameCore.VirtualFileEntryConfig")
        .Constructor<>()
        .Field("filename", &E::filename)
        .Field("size", &E::size)
        .Field("hash", &E::hash)
        .Field("md5", &E::md5);
}

// Holds what a set of files has in common. Its path, category, resolution and language are the
// first four arguments of the VirtualFile constructor, and the four fields of an entry are the
// rest, in the same order.
void RegisterVirtualFileGroupConfig(LuaState& lua) {
    using G = GameCore::VirtualFileGroupConfig;
    lua.Class<G>("GameCore.VirtualFileGroupConfig")
        .Constructor<>()
        .Field("path", &G::path)
        .Field("category", &G::category)
        .Field("resolution", &G::resolution)
        .Field("language", &G::language)
        .Field("file", &G::file);
}

// A script gets a table in three ways: empty from the constructor, from a file, or from JSON text
// it already holds. The result can be given to the manager's LoadVirtualTable.
void RegisterVirtualFileTableConfig(LuaState& lua) {
    using T = GameCore::VirtualFileTableConfig;
    lua.Class<T>("GameCore.VirtualFileTableConfig")
        .Constructor<>()
        .Static("CreateFromFile", &T::CreateFromFile)
        .Static("CreateFromContent", [](const std::string& json) { return T::CreateFromContent(json); })
        .Method("getFiles", &T::getFiles)
        .Method("AddVirtualFileEntry", &T::AddVirtualFileEntry)
        .Field("layout", &T::layout);
}

// All properties here are read only, so a script cannot alter a file record once it is built.
// VirtualName, RelativePath and RealPath are not constructor arguments; they are asked of the
// finished object.
void RegisterVirtualFile(LuaState& lua) {
    using F = GameCore::VirtualFile;
    lua.Class<F>("GameCore.VirtualFile")
        .Constructor([](const std::string& path, const std::string& category, const std::string& resolution,
                        const std::string& language, const std::string& filename, std::int64_t size,
                        const std::string& hash, const std::string& md5) {
            // Seven of the eight arguments are strings, so the compiler would not catch two of
            // them changing places, hash and md5 for example. The order must match the native
            // constructor and is also what existing scripts rely on.
            return std::make_shared<F>(path, category, resolution, language, filename, size, hash, md5);
        })
        .Property("Path", &F::Path)
        .Property("Category", &F::Category)
        .Property("Resolution", &F::Resolution)
        .Property("Language", &F::Language)
        .Property("Filename", &F::Filename)
        .Property("Size", &F::Size)
        .Property("Hash", &F::Hash)
        .Property("Md5", &F::Md5)
        .Property("VirtualName", &F::VirtualName)
        .Property("RelativePath", &F::RelativePath)
        .Property("RealPath", &F::RealPath);
}

// The element type of the lists that ListFiles and ListDirectorys return, so its field names are
// what scripts read while walking a directory.
void RegisterFileEntry(LuaState& lua) {
    using E = GameCore::FileEntry;
    lua.Class<E>("GameCore.FileEntry")
        .Constructor<>()
        .Field("path", &E::path)
        .Field("name", &E::name)
        .Field("timestamp", &E::timestamp);
}

// Only static functions are registered, and no constructor, so scripts call them on the class
// itself. The write functions have a short form that leaves flush out of the native call.
// ListFiles and ListDirectorys are registered only with the recursive argument, and their results
// are wrapped in LuaArray to reach the script as a list.
void RegisterFileUtility(LuaState& lua) {
    using U = GameCore::FileUtility;
    using Entries = LuaArray<GameCore::FileEntry>;
    using Parts = std::vector<std::string>;
    lua.Class<U>("GameCore.FileUtility")
        .Static("IsAbsolutePath", &U::IsAbsolutePath)
        .Static("ReadBytesFromFile", &U::ReadBytesFromFile)
        .Static("ReadTextFromFile", &U::ReadTextFromFile)
        .Static("WriteBytesToFile",
                [](const Bytes& b, const std::string& f) { return U::WriteBytesToFile(b, f); })
        .Static("WriteBytesToFile", [](const Bytes& b, const std::string& f,
                                       bool flush) { return U::WriteBytesToFile(b, f, flush); })
        .Static("WriteTextToFile",
                [](const std::string& t, const std::string& f) { return U::WriteTextToFile(t, f); })
        .Static("WriteTextToFile", [](const std::string& t, const std::string& f,
                                      bool flush) { return U::WriteTextToFile(t, f, flush); })
        .Static("IsDirectoryExist", &U::IsDirectoryExist)
        .Static("IsFileExist", &U::IsFileExist)
        .Static("CopyFile", &U::CopyFile)
        .Static("GetFileSize", &U::GetFileSize)
        .Static("GetFileMD5", &U::GetFileMD5)
        .Static("CopyDirectory", &U::CopyDirectory)
        .Static("GetFullPath", &U::GetFullPath)
        .Static("Normalize", &U::Normalize)
        // The parts after the root are the script's further arguments.
        .Static("PathCombine", [](const std::string& root) { return U::PathCombine(root, {}); })
        .Static("PathCombine",
                [](const std::string& root, const ::Engine::LuaArray<std::string>& parts) {
                    // Copies the script's list into the vector the native function takes. The list
                    // form and the separate arguments lead to the same call: ("a", {"b", "c"}) and
                    // ("a", "b", "c") both arrive as root "a" with the parts "b" and "c".
                    return U::PathCombine(root, Parts(parts.items.begin(), parts.items.end()));
                })
        .Static("PathCombine",
                [](const std::string& root, const std::string& a) { return U::PathCombine(root, Parts{a}); })
        .Static("PathCombine",
                [](const std::string& root, const std::string& a, const std::string& b) {
                    return U::PathCombine(root, Parts{a, b});
                })
        .Static(
            "PathCombine",
            [](const std::string& root, const std::string& a, const std::string& b, const std::string& c) {
                return U::PathCombine(root, Parts{a, b, c});
            })
        .Static("PathCombine",
                [](const std::string& root, const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d) {
                    // The longest of the separate forms: a root and four parts. A path with more
                    // parts needs the list form or another overload here.
                    return U::PathCombine(root, Parts{a, b, c, d});
                })
        .Static("DeleteFile", &U::DeleteFile)
        .Static("RenameFile",
                [](const std::string& from, const std::string& to) { return U::RenameFile(from, to); })
        .Static("GetLastWriteTime", &U::GetLastWriteTime)
        .Static("ListFiles", [](const std::string& path,
                                bool recursive) { return Entries{U::ListFiles(path, recursive)}; })
        .Static("ClearDirectory", &U::ClearDirectory)
        .Static("DeleteDirectory", &U::DeleteDirectory)
        .Static("DeleteAppData", &U::DeleteAppData)
        .Static("GetDirectoryName", &U::GetDirectoryName)
        .Static("CreateDirectory", &U::CreateDirectory)
        .Static("RemoveDirectory", &U::RemoveDirectory)
        .Static("checkDirectory", &U::checkDirectory)
        .Static("ListDirectorys", [](const std::string& path,
                                     bool recursive) { return Entries{U::ListDirectorys(path, recursive)}; })
        .Static("DecodeTextFromFile", &U::DecodeTextFromFile);
}

// The hash and cipher functions are static, so a script needs no instance to call them, though the
// constructor does hand one out. Text and raw bytes have separate names, md5 and md5bytes, so the
// script chooses by name and not by argument type.
void RegisterCrypto(LuaState& lua) {
    using C = GameCore::Crypto;
    lua.Class<C>("GameCore.Crypto")
        .Constructor([] { return std::make_shared<C>(); })
        .Static("md5", [](const std::string& text) { return C::md5(text); })
        .Static("md5bytes", [](const Bytes& bytes) { return C::md5bytes(bytes); })
        .Static("md5bytesHash", &C::md5bytesHash)
        .Static("decryptAES", &C::decryptAES)
        .Static("encryptAES", &C::encryptAES)
        .Static("HexStringToByte", [](const std::string& hex) { return C::HexStringToByte(hex); })
        .Static("ByteArrayToHexString", &C::ByteArrayToHexString)
        .Static("EncryptAESByCorvelKey", &C::EncryptAESByCorvelKey)
        .Static("DecryptAESByCorvelKey", &C::DecryptAESByCorvelKey);
}

// The flags and counters are read with load and written with store, so each access is whole even
// if another thread is changing the value. That holds for one value at a time: extractedCount and
// totalCount are two separate loads and may come from different moments, for example 10 from
// before an update and a total from after it.
void RegisterZipFileHelper(LuaState& lua) {
    using Z = GameCore::ZipFileHelper;
    // The name has no "GameCore." in front, unlike the other classes of this file. The constructor
    // makes a new helper while Instance returns the shared one, and the flags are read from the
    // object at hand, so a script must poll the same helper on which it called ExtractZip.
    lua.Class<Z>("ZipFileHelper")
        .Constructor<>()
        .Method("ExtractZip", &Z::ExtractZip)
        // Scripts may also reset the flags and counters they poll.
        .Property(
            "IsCompleteFlag", [](const Z& z) { return z.IsCompleteFlag.load(); },
            [](Z& z, bool value) { z.IsCompleteFlag.store(value); })
        .Property(
            "IsExtractErrorFlag", [](const Z& z) { return z.IsExtractErrorFlag.load(); },
            [](Z& z, bool value) { z.IsExtractErrorFlag.store(value); })
        .Property(
            "extractedCount", [](const Z& z) { return z.extractedCount.load(); },
            [](Z& z, std::int64_t value) { z.extractedCount.store(value); })
        .Property(
            "totalCount", [](const Z& z) { return z.totalCount.load(); },
            [](Z& z, std::int64_t value) { z.totalCount.store(value); })
        .StaticProperty("Instance", []() -> Z& { return Z::Instance(); });
}

// Registers a list type of its own for group records, under a name without a namespace prefix. The
// elements are of the class that RegisterVirtualFileGroupConfig describes, and without that
// registration their fields would have no script names.
void RegisterListFileGroup(LuaState& lua) {
    ::Engine::LuaRegisterList<GameCore::VirtualFileGroupConfig>(lua, "ListFileGroup");
}

// The counterpart for single file entries, whose fields come from RegisterVirtualFileEntryConfig.
// The two lists differ in element type, so one cannot stand in for the other.
void RegisterListFileEntry(LuaState& lua) {
    ::Engine::LuaRegisterList<GameCore::VirtualFileEntryConfig>(lua, "ListFileEntry");
}

}  // namespace GameCore::Registrations
