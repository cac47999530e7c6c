#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/base/Color.h"
#include "engine/base/Vector4.h"

// JSON reading helpers shared by the manifest and prefab parsers; never throw.
namespace Engine::detail {

inline bool ReadFloat(const nlohmann::ordered_json& value, float& out) {
    if (!value.is_number()) {
        return false;
    }
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > 3.0e38) {
        return false;
    }
    out = static_cast<float>(number);
    return true;
}

// An array of exactly `count` numbers (1..4) into x, y, z, w.
inline bool ReadVector(const nlohmann::ordered_json& value, std::size_t count, Vector4& out) {
    if (!value.is_array() || value.size() != count) {
        return false;
    }
    float parts[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        if (!ReadFloat(value[i], parts[i])) {
            return false;
        }
    }
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

// [r, g, b] or [r, g, b, a], components 0..1.
inline bool ReadColor(const nlohmann::ordered_json& value, Color& out) {
    Vector4 parts;
    if (value.is_array() && value.size() == 3 && ReadVector(value, 3, parts)) {
        out = {parts.x, parts.y, parts.z, 1.0f};
        return true;
    }
    if (ReadVector(value, 4, parts)) {
        out = {parts.x, parts.y, parts.z, parts.w};
        return true;
    }
    return false;
}

// ASCII only: asset names are looked up case-insensitively the way asset paths are lower-cased.
inline std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

inline bool HasUpper(std::string_view text) {
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') {
            return true;
        }
    }
    return false;
}

}  // namespace Engine::detail
