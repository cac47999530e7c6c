/*
 * Reads JSON documents into table structures, or streams a file table into a sink, with simdjson's
 * DOM. The parse functions share ParseObject, which parses the text, hands each root member to a
 * lambda and turns simdjson errors into Engine::Exception. The small Read helpers convert single
 * values and throw simdjson's error on a wrong type, so a bad field deep in a table ends in that
 * same handler. Strings seen during a parse live in the parser, so whatever must outlast it is
 * copied. Targets are emptied before parsing, and a failed parse does not restore their old
 * content.
 */
#include "host/files/detail/TableParse.h"

#include <simdjson.h>

#include <limits>

#include "engine/base/Exception.h"
#include "engine/native/NativeEntryPoints.h"
#include "host/files/DlcFileTableConfig.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFileLayoutConfig.h"
#include "host/files/VirtualFileTableConfig.h"

namespace GameCore::detail {
namespace {

// The DOM parser picks the fastest kernel at run time; the on-demand one would be fixed to the
// build's baseline instruction set.
using simdjson::dom::object;
using value = simdjson::dom::element;

// A member read with a null value counts as missing.
bool IsNull(const value& item) {
    return item.is_null();
}

// Gives a view into the parser's memory, valid only while ParseObject runs; null becomes an empty
// view. A value that is neither string nor null throws.
std::string_view ReadView(value item) {
    return IsNull(item) ? std::string_view() : std::string_view(item.get_string());
}

void ReadString(value item, std::string& into) {
    if (IsNull(item)) {
        into.clear();
        return;
    }
    std::string_view text = item.get_string();
    into.assign(text.data(), text.size());
}

// Accepts integers only: a number written as 1.0 is a double to simdjson and throws, as does one
// beyond the signed 64-bit range.
std::int64_t ReadInt(value item) {
    if (IsNull(item)) {
        return 0;
    }
    return item.get_int64();
}

// Replaces the list instead of adding to it, so a member that appears twice leaves the last one's
// strings. A null element stays in the list as an empty string.
void ReadStrings(value item, std::vector<std::string>& into) {
    into.clear();
    if (IsNull(item)) {
        return;
    }
    for (value element : item.get_array()) {
        ReadString(element, into.emplace_back());
    }
}

void ReadEntries(value item, std::vector<VirtualFileEntryConfig>& into) {
    into.clear();
    if (IsNull(item)) {
        return;
    }
    for (object member : item.get_array()) {
        // The reference holds only until the next emplace_back may move the vector, so each entry
        // is filled completely before the next is added.
        VirtualFileEntryConfig& entry = into.emplace_back();
        for (auto [key, field] : member) {
            if (key == "filename") {
                ReadString(field, entry.filename);
            } else if (key == "size") {
                entry.size = ReadInt(field);
            } else if (key == "hash") {
                ReadString(field, entry.hash);
            } else if (key == "md5") {
                ReadString(field, entry.md5);
            }
        }
    }
}

// The whole text must be one object.
template <typename Reader>
void ParseObject(std::string_view json, std::string_view place, Reader&& reader) {
    // The parser owns the memory behind every element and view passed to reader, and it dies at
    // the end of this block. The reader must copy what it wants to keep.
    try {
        simdjson::dom::parser parser;
        // The last argument lets simdjson copy the text into a padded buffer when needed, since it
        // reads a few bytes past the end. Callers can thus pass any view. The whole text is parsed
        // before the first member is visited, so a syntax error reaches no reader.
        object root = parser.parse(json.data(), json.size(), true).get_object();
        for (auto [key, item] : root) {
            reader(key, item);
        }
    } catch (const simdjson::simdjson_error& error) {
        // Errors thrown inside reader land here too, which is how a wrongly typed field gets the
        // caller's `place` in its message.
        throw Engine::Exception(std::string(place) + ": cannot parse JSON: " + error.what());
    }
}

}  // namespace

bool ReadTableText(const std::string& fileName, std::string& text) {
    // Cleared first, so a false return also leaves no text from an earlier read.
    text.clear();
    if (cvIsFileExist(fileName.c_str()) == 0) {
        return false;
    }
    // Ties the native string to this scope, so it is released even when the assign below throws
    // for lack of memory.
    struct NativeString {
        void* handle = cvNewCppString();
        ~NativeString() { cvDelCppString(handle); }
    } content;
    cvReadFileContent(content.handle, fileName.c_str());
    // The length is taken from the native string and not from a terminator, so zero bytes in the
    // content are kept and reach the parser.
    text.assign(cvCStrCppString(content.handle), static_cast<size_t>(cvLenCppString(content.handle)));
    return true;
}

void ParseTable(std::string_view json, VirtualFileTableConfig& table, std::string_view place) {
    // Adapter that builds the document on top of the streaming overload. It copies each view into
    // a string, because the views end with the call, and it wants every group.
    struct Builder : TableSink {
        VirtualFileTableConfig& table;
        explicit Builder(VirtualFileTableConfig& table) : table(table) {}
        bool Group(std::string_view path, std::string_view category, std::string_view resolution,
                   std::string_view language) override {
            table.layout.push_back({std::string(path),
                                    std::string(category),
                                    std::string(resolution),
                                    std::string(language),
                                    {}});
            return true;
        }
        void Entry(std::string_view filename, std::int64_t size, std::string_view hash,
                   std::string_view md5) override {
            // back() is the group of this entry: the reader calls Group before that group's
            // entries and finishes them before the next group.
            table.layout.back().file.push_back(
                {std::string(filename), size, std::string(hash), std::string(md5)});
        }
    } builder(table);
    table.layout.clear();
    ParseTable(json, builder, place);
}

void ParseTable(std::string_view json, TableSink& sink, std::string_view place) {
    ParseObject(json, place, [&](std::string_view key, value item) {
        // A null layout is treated like a missing one: the sink hears nothing and no error is
        // raised.
        if (key != "layout" || IsNull(item)) {
            return;
        }
        for (object member : item.get_array()) {
            // Members come in any order: the group's values first, then its entries.
            std::string_view values[4];
            // Only remembered here, because "file" may stand before "path" in the text and the
            // sink must hear the group first. The element may be used only when hasFiles is true;
            // until then it refers to nothing.
            value files;
            bool hasFiles = false;
            for (auto [name, field] : member) {
                if (name == "path") {
                    values[0] = ReadView(field);
                } else if (name == "category") {
                    values[1] = ReadView(field);
                } else if (name == "resolution") {
                    values[2] = ReadView(field);
                } else if (name == "language") {
                    values[3] = ReadView(field);
                } else if (name == "file") {
                    files = field;
                    hasFiles = !IsNull(field);
                }
            }
            // Members the group lacks arrive as empty views. Group is called for groups without
            // files too.
            bool wanted = sink.Group(values[0], values[1], values[2], values[3]);
            if (!hasFiles) {
                continue;
            }
            // Unwanted groups are walked as well, so a size given as text fails the parse whatever
            // the sink answered.
            for (object entry : files.get_array()) {
                std::string_view filename;
                std::string_view hash;
                // Declared inside the loop, so an entry without a hash or size gets empty or 0 and
                // not the previous entry's value.
                std::string_view md5;
                std::int64_t size = 0;
                for (auto [name, field] : entry) {
                    if (name == "filename") {
                        filename = ReadView(field);
                    } else if (name == "size") {
                        size = ReadInt(field);
                    } else if (name == "hash") {
                        hash = ReadView(field);
                    } else if (name == "md5") {
                        md5 = ReadView(field);
                    }
                }
                if (wanted) {
                    sink.Entry(filename, size, hash, md5);
                }
            }
        }
    });
}

// If a field has the wrong type, the table keeps what was read before it: with the error in the
// third group, the first two stay. Callers should not use the table after an exception.
void ParseDlcTable(std::string_view json, DlcFileTableConfig& table, std::string_view place) {
    table.section.clear();
    table.groups.clear();
    ParseObject(json, place, [&](std::string_view key, value item) {
        if (key == "section") {
            ReadString(item, table.section);
        } else if (key == "groups" && !IsNull(item)) {
            for (object member : item.get_array()) {
                DlcFileGroupConfig& group = table.groups.emplace_back();
                for (auto [name, field] : member) {
                    if (name == "path") {
                        ReadString(field, group.path);
                    } else if (name == "category") {
                        ReadString(field, group.category);
                    } else if (name == "section") {
                        ReadString(field, group.section);
                    } else if (name == "file") {
                        ReadEntries(field, group.file);
                    }
                }
            }
        }
    });
}

void ParseFingerPrint(std::string_view json, FingerPrint& fingerPrint, std::string_view place) {
    // Starts from the defaults, so members missing from the text do not keep values of an earlier
    // read.
    fingerPrint = FingerPrint{};
    ParseObject(json, place, [&](std::string_view key, value item) {
        if (key == "md5") {
            ReadString(item, fingerPrint.md5);
        } else if (key == "dlcMd5") {
            ReadString(item, fingerPrint.dlcMd5);
        } else if (key == "resVersion") {
            std::int64_t version = ReadInt(item);
            // Checked before narrowing, since a cast would silently change the value: 2147483648
            // is one above the maximum and throws. Using simdjson's own error sends it through
            // ParseObject's handler like other parse failures.
            if (version < std::numeric_limits<std::int32_t>::min() ||
                version > std::numeric_limits<std::int32_t>::max()) {
                throw simdjson::simdjson_error(simdjson::NUMBER_OUT_OF_RANGE);
            }
            fingerPrint.resVersion = static_cast<std::int32_t>(version);
        }
    });
}

// The lists are emptied here and not only in ReadStrings, because a member missing from the text
// never reaches its reader.
void ParseLayout(std::string_view json, VirtualFileLayoutConfig& layout, std::string_view place) {
    layout.resolutionSupport.clear();
    layout.languageSupport.clear();
    layout.layout.clear();
    layout.ignore.clear();
    ParseObject(json, place, [&](std::string_view key, value item) {
        if (key == "resolutionSupport") {
            ReadStrings(item, layout.resolutionSupport);
        } else if (key == "languageSupport") {
            ReadStrings(item, layout.languageSupport);
        } else if (key == "ignore") {
            ReadStrings(item, layout.ignore);
        } else if (key == "layout" && !IsNull(item)) {
            for (object member : item.get_array()) {
                Path2Category& rule = layout.layout.emplace_back();
                for (auto [name, field] : member) {
                    if (name == "path") {
                        ReadString(field, rule.path);
                    } else if (name == "category") {
                        ReadString(field, rule.category);
                    }
                }
            }
        }
    });
}

}  // namespace GameCore::detail
