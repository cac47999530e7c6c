/*
 * Builds a downloadable-content table from JSON text or a file, adds entries to it, and turns it
 * back into JSON. Loading hands the text to detail::ParseDlcTable, which fills a fresh table;
 * saving passes the ToJson result to FileUtility. The methods share the groups vector, and its
 * order carries over to the file list and the output.
 */
#include "host/files/DlcFileTableConfig.h"

#include "host/files/FileUtility.h"
#include "host/files/detail/TableJson.h"
#include "host/files/detail/TableParse.h"

namespace GameCore {

DlcFileTableConfig DlcFileTableConfig::CreateFromFile(const std::string& fileName) {
    std::string text;
    if (!detail::ReadTableText(fileName, text)) {
        return {};
    }
    DlcFileTableConfig table;
    detail::ParseDlcTable(text, table, "DlcFileTableConfig::CreateFromFile: \"" + fileName + "\"");
    return table;
}

DlcFileTableConfig DlcFileTableConfig::CreateFromContent(std::string_view json) {
    DlcFileTableConfig table;
    detail::ParseDlcTable(json, table, "DlcFileTableConfig::CreateFromContent");
    return table;
}

void DlcFileTableConfig::AddVirtualFileEntry(const std::string& path, const std::string& category,
                                             const std::string& name, std::int64_t size,
                                             const std::string& hash, const std::string& md5) {
    DlcFileGroupConfig* target = nullptr;
    for (DlcFileGroupConfig& group : groups) {
        if (group.path == path && group.category == category) {
            target = &group;
            break;
        }
    }
    if (target == nullptr) {
        // emplace_back may move the groups in memory, so target comes from the reference it
        // returns and is good until groups grows again. The new group's section stays empty.
        target = &groups.emplace_back(path, category);
    }
    // Names are not compared: adding "a.bin" twice to one group leaves two entries.
    target->file.push_back({name, size, hash, md5});
}

std::vector<VirtualFileEntryConfig> DlcFileTableConfig::GetFiles() const {
    std::vector<VirtualFileEntryConfig> files;
    for (const DlcFileGroupConfig& group : groups) {
        files.insert(files.end(), group.file.begin(), group.file.end());
    }
    return files;
}

std::string DlcFileTableConfig::ToJson() const {
    // Each Begin call needs its matching End before Take.
    detail::JsonWriter writer;
    writer.BeginObject();
    writer.String("section", section);
    writer.BeginArray("groups");
    for (const DlcFileGroupConfig& group : groups) {
        writer.BeginObject();
        writer.String("path", group.path);
        writer.String("category", group.category);
        writer.String("section", group.section);
        writer.Entries("file", group.file);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return writer.Take();
}

bool DlcFileTableConfig::WriteToFile(const std::string& fileName) const {
    return FileUtility::WriteTextToFile(ToJson(), fileName);
}

}  // namespace GameCore
