/*
 * Turns fingerprint text into its fields and back, and derives from the md5 the name of the table
 * file that VirtualFileManager looks up next.
 */
#include "host/files/FingerPrint.h"

#include "host/files/FileUtility.h"
#include "host/files/detail/TableJson.h"
#include "host/files/detail/TableParse.h"

namespace GameCore {

FingerPrint FingerPrint::CreateFromContent(std::string_view json) {
    FingerPrint fingerPrint;
    detail::ParseFingerPrint(json, fingerPrint, "FingerPrint::CreateFromContent");
    return fingerPrint;
}

std::string FingerPrint::TableFileName() const {
    const char* space = " \t\r\n\f\v";
    // Blanks inside the md5 stay; only the ends are trimmed. " ab\n" gives "file.ab.json", and an
    // md5 that is empty or all blanks gives "file..json".
    size_t begin = md5.find_first_not_of(space);
    std::string trimmed =
        begin == std::string::npos ? "" : md5.substr(begin, md5.find_last_not_of(space) - begin + 1);
    return "file." + trimmed + ".json";
}

std::string FingerPrint::ToJson() const {
    detail::JsonWriter writer;
    writer.BeginObject();
    writer.String("md5", md5);
    writer.String("dlcMd5", dlcMd5);
    writer.Int("resVersion", resVersion);
    writer.EndObject();
    return writer.Take();
}

bool FingerPrint::WriteToFile(const std::string& fileName) const {
    return FileUtility::WriteTextToFile(ToJson(), fileName);
}

}  // namespace GameCore
