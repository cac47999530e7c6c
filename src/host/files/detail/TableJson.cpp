/*
 * Builds indented JSON text in one growing string. Objects, arrays, strings and numbers all go
 * through Item, which writes the comma, line break, indent and key that precede a value. Open and
 * Close push and pop one flag per open bracket, and that flag tells Item whether a comma is due.
 * Begin and End calls must therefore pair up, and Take comes last.
 */
#include "host/files/detail/TableJson.h"

#include <cstdio>

namespace GameCore::detail {
namespace {

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (byte < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

void JsonWriter::Item(std::string_view key) {
    // With no bracket open this is the root value, which gets no comma, line break or indent.
    if (!firstInLevel.empty()) {
        if (!firstInLevel.back()) {
            out += ',';
        }
        firstInLevel.back() = false;
        out += '\n';
        out.append(firstInLevel.size() * 4, ' ');
    }
    if (!key.empty()) {
        AppendQuoted(out, key);
        out += ": ";
    }
}

void JsonWriter::Open(std::string_view key, char bracket) {
    Item(key);
    out += bracket;
    firstInLevel.push_back(true);
}

void JsonWriter::Close(char bracket) {
    // Needs an open level. The flag is popped before indenting, so the bracket lines up with the
    // line that opened it; an empty level closes on the same line, as {} or [].
    bool empty = firstInLevel.back();
    firstInLevel.pop_back();
    if (!empty) {
        out += '\n';
        out.append(firstInLevel.size() * 4, ' ');
    }
    out += bracket;
}

void JsonWriter::BeginObject(std::string_view key) {
    Open(key, '{');
}
void JsonWriter::EndObject() {
    Close('}');
}
void JsonWriter::BeginArray(std::string_view key) {
    Open(key, '[');
}
void JsonWriter::EndArray() {
    Close(']');
}

void JsonWriter::String(std::string_view key, std::string_view value) {
    Item(key);
    AppendQuoted(out, value);
}

void JsonWriter::Int(std::string_view key, std::int64_t value) {
    Item(key);
    out += std::to_string(value);
}

void JsonWriter::Entries(std::string_view key, const std::vector<VirtualFileEntryConfig>& entries) {
    BeginArray(key);
    for (const VirtualFileEntryConfig& entry : entries) {
        BeginObject();
        String("filename", entry.filename);
        Int("size", entry.size);
        String("hash", entry.hash);
        String("md5", entry.md5);
        EndObject();
    }
    EndArray();
}

std::string JsonWriter::Take() {
    out += '\n';
    // The text is moved out, so a writer serves one document.
    return std::move(out);
}

}  // namespace GameCore::detail
