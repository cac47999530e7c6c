#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/java/JavaValue.h"

namespace Engine::detail {

// The objects a host without a real Java VM hands out: class name and fields by id.
class JavaObjectTable {
public:
    std::int64_t Add(const std::string& className) {
        std::int64_t id = nextId++;
        entries[id].className = className;
        return id;
    }
    bool Contains(std::int64_t id) const { return entries.contains(id); }
    JavaValue Get(std::int64_t id, const std::string& field) const {
        auto entry = entries.find(id);
        if (entry == entries.end()) {
            return {};
        }
        auto found = entry->second.fields.find(field);
        return found == entry->second.fields.end() ? JavaValue() : found->second;
    }
    void Set(std::int64_t id, const std::string& field, const JavaValue& value) {
        auto entry = entries.find(id);
        if (entry != entries.end()) {
            entry->second.fields[field] = value;
        }
    }
    void Release(std::int64_t id) {
        auto entry = entries.find(id);
        if (entry == entries.end()) {
            return;
        }
        // Fields may hold the last reference to other objects, whose release comes back here.
        Entry released = std::move(entry->second);
        entries.erase(entry);
    }
    std::size_t Count() const { return entries.size(); }

private:
    struct Entry {
        std::string className;
        std::map<std::string, JavaValue> fields;
    };
    std::map<std::int64_t, Entry> entries;
    std::int64_t nextId = 1;
};

}  // namespace Engine::detail
