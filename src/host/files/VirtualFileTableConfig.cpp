/*
 * Turns the grouped file table from JSON text into memory and back. Loading hands the text to the
 * shared parser with a place string that names the calling method, and saving builds the whole
 * document as one string before the file is touched. Groups and their entries keep their order in
 * both directions.
 */
#include "host/files/VirtualFileTableConfig.h"

#include "engine/base/Exception.h"
#include "host/files/FileUtility.h"
#include "host/files/detail/TableJson.h"
#include "host/files/detail/TableParse.h"

namespace GameCore {

VirtualFileTableConfig VirtualFileTableConfig::CreateFromFile(const std::string& fileName) {
    std::string text;
    if (!detail::ReadTableText(fileName, text)) {
        return {};
    }
    VirtualFileTableConfig table;
    detail::ParseTable(text, table, "VirtualFileTableConfig::CreateFromFile: \"" + fileName + "\"");
    return table;
}

VirtualFileTableConfig VirtualFileTableConfig::CreateFromContent(std::string_view json) {
    VirtualFileTableConfig table;
    detail::ParseTable(json, table, "VirtualFileTableConfig::CreateFromContent");
    return table;
}

// Flattens the table into copies, group after group, so an entry no longer tells which path,
// category, resolution or language it belonged to.
std::vector<VirtualFileEntryConfig> VirtualFileTableConfig::getFiles() const {
    std::vector<VirtualFileEntryConfig> files;
    for (const VirtualFileGroupConfig& group : layout) {
        files.insert(files.end(), group.file.begin(), group.file.end());
    }
    return files;
}

// Looks for the group by linear scan. File names aren't compared, so adding "a.png" twice with
// equal group values leaves two entries in one group.
void VirtualFileTableConfig::AddVirtualFileEntry(const std::string& path, const std::string& category,
                                                 const std::string& resolution, const std::string& language,
                                                 const std::string& fileName, std::int64_t size,
                                                 const std::string& hash, const std::string& md5) {
    VirtualFileGroupConfig* target = nullptr;
    for (VirtualFileGroupConfig& group : layout) {
        if (group.path == path && group.category == category && group.resolution == resolution &&
            group.language == language) {
            target = &group;
            break;
        }
    }
    if (target == nullptr) {
        // May move the existing groups to new storage, so pointers or references into layout held
        // by a caller no longer hold after this.
        target = &layout.emplace_back();
        target->path = path;
        target->category = category;
        target->resolution = resolution;
        target->language = language;
    }
    target->file.push_back({fileName, size, hash, md5});
}

// The order of the writer calls is the order of members in the text.
std::string VirtualFileTableConfig::ToJson() const {
    detail::JsonWriter writer;
    writer.BeginObject();
    writer.BeginArray("layout");
    for (const VirtualFileGroupConfig& group : layout) {
        writer.BeginObject();
        writer.String("path", group.path);
        writer.String("category", group.category);
        writer.String("resolution", group.resolution);
        writer.String("language", group.language);
        writer.Entries("file", group.file);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return writer.Take();
}

bool VirtualFileTableConfig::WriteToFile(const std::string& fileName) const {
    return FileUtility::WriteTextToFile(ToJson(), fileName);
}

}  // namespace GameCore
