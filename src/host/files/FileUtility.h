#pragma once

#include "host/files/Bytes.h"
#include "host/files/FileEntry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace GameCore {

// File and directory helpers over the native library (which also reaches packaged "assets/" names)
// and the file system. All static. The write helpers and RenameFile report failure by false and an
// error line; the other helpers throw Engine::Exception. Main thread.
class FileUtility {
public:
    static bool IsFileExist(const std::string& fileName);
    static bool IsDirectoryExist(const std::string& path);
    static bool IsAbsolutePath(const std::string& path);
    // -1 when the file does not exist.
    static std::int64_t GetFileSize(const std::string& fileName);

    // Empty when the file does not exist (check IsFileExist to tell it from an empty file).
    static Bytes ReadBytesFromFile(const std::string& fileName);
    static std::string ReadTextFromFile(const std::string& fileName);
    // The encoded form decoded by the native library; a file without its header comes back as is.
    static std::string DecodeTextFromFile(const std::string& fileName);
    static std::string GetFileMD5(const std::string& fileName);

    // Written to a temporary file in the same folder and renamed over the target, so a failed write
    // leaves any existing file as it was. The data is on disk when the call returns; flush changes
    // nothing.
    [[nodiscard]] static bool WriteBytesToFile(const Bytes& bytes, const std::string& fileName,
                                               bool flush = false);
    // The target a temporary file of the write helpers stands for, when `fileName` is one whose
    // writer no longer runs (left by a crash); "" otherwise.
    static std::string AbandonedWriteTarget(const std::string& fileName);
    [[nodiscard]] static bool WriteTextToFile(const std::string& text, const std::string& fileName,
                                              bool flush = false);

    // Packaged files can be copied out. The destination folder must exist; a missing source throws.
    static void CopyFile(const std::string& source, const std::string& destination);
    static void CopyDirectory(const std::string& SourcePath, const std::string& DestinationPath);

    static std::string GetFullPath(const std::string& path);
    static std::string Normalize(const std::string& path);
    static std::string PathCombine(const std::string& root, const std::vector<std::string>& parts);
    static std::string GetDirectoryName(const std::string& path);

    static void DeleteFile(const std::string& fileName);
    // Replaces a file with the new name in one step; false with an error line when the move fails.
    [[nodiscard]] static bool RenameFile(const std::string& oldName, const std::string& newName);
    // Seconds since 1970-01-01 00:00 UTC, truncated toward zero.
    static std::int64_t GetLastWriteTime(const std::string& path);

    // Sorted by path.
    static std::vector<FileEntry> ListFiles(const std::string& path, bool recursive);
    static std::vector<FileEntry> ListDirectorys(const std::string& path, bool recursive);

    static bool CreateDirectory(const std::string& path);
    static void checkDirectory(const std::string& fileName);
    static void ClearDirectory(const std::string& path);
    static void DeleteDirectory(const std::string& path);
    static void RemoveDirectory(const std::string& path);

    // Where DeleteAppData finds the application's persistent data directory; the scene layer
    // installs it at start-up.
    using PathProvider = std::function<std::string()>;
    static void SetPersistentDataPathProvider(PathProvider provider);
    static void DeleteAppData();
};

}  // namespace GameCore
