/*
 * Turns a JSON document and its page image into a sprite atlas, and writes such documents back.
 * Load reads the document for the page name, decodes that image and hands both to FromJson, which
 * checks each sprite against the page before it builds the atlas and its material. Lookups by name
 * go through an index into the sprite vector, so the two have to change together, as they do in
 * SetSpriteList. Failures in loading come back as nullptr instead of a partly filled atlas.
 */
#include "engine/widgets/UIAtlas.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace Engine {

std::shared_ptr<Texture> UIAtlas::texture() const {
    return material != nullptr ? material->mainTexture() : nullptr;
}

// Replaces the whole list and rebuilds the index, since the old positions mean nothing in the new
// vector. Pointers from GetSprite and references into the old list must not be used afterwards.
void UIAtlas::SetSpriteList(std::vector<UISpriteData> list) {
    sprites = std::move(list);
    index.clear();
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        // emplace keeps an existing key, so of two sprites with the same name the first is the one
        // GetSprite finds; both stay in the list.
        index.emplace(sprites[i].name, i);
    }
}

// The pointer refers into the sprites vector and holds until the list is replaced or the atlas is
// destroyed.
const UISpriteData* UIAtlas::GetSprite(std::string_view name) const {
    const auto it = index.find(std::string(name));
    return it != index.end() ? &sprites[it->second] : nullptr;
}

std::vector<std::string> UIAtlas::GetListOfSprites() const {
    std::vector<std::string> names;
    names.reserve(sprites.size());
    for (const UISpriteData& s : sprites) {
        names.push_back(s.name);
    }
    return names;
}

Rect UIAtlas::ConvertToTexCoords(const UISpriteData& sprite) const {
    const std::shared_ptr<Texture> page = texture();
    if (page == nullptr || page->width() <= 0 || page->height() <= 0) {
        return {};
    }
    const float w = static_cast<float>(page->width()), h = static_cast<float>(page->height());
    return {static_cast<float>(sprite.x) / w, 1.0f - static_cast<float>(sprite.y + sprite.height) / h,
            static_cast<float>(sprite.width) / w, static_cast<float>(sprite.height) / h};
}

std::shared_ptr<UIAtlas> UIAtlas::FromJson(std::string_view json, std::shared_ptr<Texture2D> page,
                                           const std::string& source) {
    const auto fail = [&source](const std::string& why) -> std::shared_ptr<UIAtlas> {
        Log::Error("UIAtlas::FromJson: " + source + ": " + why);
        return nullptr;
    };
    if (page == nullptr) {
        return fail("no page texture");
    }
    // The false argument turns parse exceptions off; malformed text comes back as a discarded
    // value, which the next test catches.
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return fail("not a JSON object");
    }
    const auto sprites = doc.find("sprites");
    if (sprites == doc.end() || !sprites->is_array()) {
        return fail("no \"sprites\" array");
    }
    // Reads an optional whole number: a missing key succeeds and leaves out at its default, while
    // a fraction, a string or a value beyond 2^24 either way fails. The bound also keeps the sums
    // of two such values below within int.
    const auto integer = [](const nlohmann::json& object, const char* key, int& out) {
        const auto it = object.find(key);
        if (it == object.end()) {
            return true;
        }
        if (!it->is_number_integer()) {
            return false;
        }
        const auto value = it->get<std::int64_t>();
        if (value < -(1 << 24) || value > (1 << 24)) {
            return false;
        }
        out = static_cast<int>(value);
        return true;
    };
    // Like integer, but for an optional array of exactly four values, none of them negative. A
    // failure may leave out partly written, which does not matter because the caller then gives up
    // the whole document.
    const auto four = [](const nlohmann::json& object, const char* key, int (&out)[4]) {
        const auto it = object.find(key);
        if (it == object.end()) {
            return true;
        }
        if (!it->is_array() || it->size() != 4) {
            return false;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            if (!(*it)[i].is_number_integer()) {
                return false;
            }
            const auto value = (*it)[i].get<std::int64_t>();
            if (value < 0 || value > (1 << 24)) {
                return false;
            }
            out[i] = static_cast<int>(value);
        }
        return true;
    };
    std::vector<UISpriteData> list;
    list.reserve(sprites->size());
    for (const nlohmann::json& item : *sprites) {
        // contains has to come before the lookup: item is const, and operator[] on a const JSON
        // object requires the key to exist.
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) {
            return fail("a sprite without a name");
        }
        UISpriteData s;
        s.name = item["name"].get<std::string>();
        int border[4] = {0, 0, 0, 0}, padding[4] = {0, 0, 0, 0};
        if (!integer(item, "x", s.x) || !integer(item, "y", s.y) || !integer(item, "width", s.width) ||
            !integer(item, "height", s.height) || !four(item, "border", border) || !four(item, "padding", padding)) {
            return fail("sprite \"" + s.name + "\" has a value that is not a small whole number");
        }
        // A sprite that leaves out width or height still has 0 here and is refused. The far edge
        // may touch the page edge: x 192 with width 64 fits a page 256 wide.
        if (s.x < 0 || s.y < 0 || s.width <= 0 || s.height <= 0 || s.x + s.width > page->width() ||
            s.y + s.height > page->height()) {
            return fail("sprite \"" + s.name + "\" lies outside the " + std::to_string(page->width()) + "x" +
                        std::to_string(page->height()) + " page");
        }
        // The arrays run left, bottom, right, top, the order ToJson writes; the struct declares
        // its fields in a different order, so assign by name.
        s.borderLeft = border[0], s.borderBottom = border[1], s.borderRight = border[2], s.borderTop = border[3];
        s.paddingLeft = padding[0], s.paddingBottom = padding[1], s.paddingRight = padding[2], s.paddingTop = padding[3];
        // Borders may meet but not overlap: 10 + 10 fits a width of 20, leaving an empty middle.
        if (s.borderLeft + s.borderRight > s.width || s.borderTop + s.borderBottom > s.height) {
            return fail("sprite \"" + s.name + "\" has a border wider than itself");
        }
        list.push_back(std::move(s));
    }
    auto atlas = MakeObject<UIAtlas>();
    atlas->name = doc.value("name", source);
    if (const auto ps = doc.find("pixelSize"); ps != doc.end()) {
        if (!ps->is_number() || !(ps->get<double>() > 0.0) || ps->get<double>() > 1000.0) {
            return fail("\"pixelSize\" must be a positive number");
        }
        atlas->pixelSize = ps->get<float>();
    }
    auto material = MakeObject<Material>(Shader::Find("Unlit/Transparent Colored"));
    material->name = atlas->name;
    // The page is moved away only here, since the sprite checks above still read its size.
    material->SetMainTexture(std::move(page));
    atlas->SetSpriteMaterial(std::move(material));
    atlas->SetSpriteList(std::move(list));
    return atlas;
}

std::shared_ptr<UIAtlas> UIAtlas::Load(const std::string& jsonPath) {
    std::ifstream in(jsonPath, std::ios::binary);
    if (!in) {
        Log::Error("UIAtlas::Load: cannot open \"" + jsonPath + "\"");
        return nullptr;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("page") || !doc["page"].is_string()) {
        Log::Error("UIAtlas::Load: \"" + jsonPath + "\" names no page image");
        return nullptr;
    }
    const std::string pageName = doc["page"].get<std::string>();
    // The name is appended to the folder as it stands, so separators, ".." and an empty name are
    // refused.
    if (pageName.find('/') != std::string::npos || pageName.find('\\') != std::string::npos || pageName == ".." ||
        pageName.empty()) {
        Log::Error("UIAtlas::Load: the page \"" + pageName + "\" must be a file name beside the document");
        return nullptr;
    }
    const std::size_t slash = jsonPath.find_last_of('/');
    // Keeps the trailing slash: "ui/main.json" gives "ui/". With no slash the folder is empty and
    // the page is opened relative to the working directory.
    const std::string folder = slash == std::string::npos ? std::string() : jsonPath.substr(0, slash + 1);
    std::ifstream image(folder + pageName, std::ios::binary);
    if (!image) {
        Log::Error("UIAtlas::Load: cannot open the page \"" + folder + pageName + "\"");
        return nullptr;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
    // Starts as a 1x1 texture that LoadImage fills from the file's bytes; FromJson needs the real
    // size for its bounds checks, so decoding comes first.
    auto page = MakeObject<Texture2D>(1, 1, pageName);
    if (!page->LoadImage(bytes)) {
        return nullptr;
    }
    // Passes the text on, so it is parsed a second time; the path serves as the source in error
    // lines and as the fallback atlas name.
    return FromJson(text, std::move(page), jsonPath);
}

std::string UIAtlas::ToJson(const std::vector<UISpriteData>& sprites, const std::string& pageFile, int width,
                            int height, float pixelSize) {
    // ordered_json keeps keys in the order they are inserted, so the same input gives the same
    // layout of text.
    nlohmann::ordered_json doc;
    doc["format"] = "plom-atlas";
    doc["version"] = 1;
    doc["page"] = pageFile;
    doc["width"] = width;
    doc["height"] = height;
    doc["pixelSize"] = pixelSize;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const UISpriteData& s : sprites) {
        nlohmann::ordered_json item;
        item["name"] = s.name;
        item["x"] = s.x;
        item["y"] = s.y;
        item["width"] = s.width;
        item["height"] = s.height;
        // An all-zero border or padding is left out; FromJson reads a missing array as four zeros,
        // so nothing is lost.
        if (s.hasBorder()) {
            item["border"] = {s.borderLeft, s.borderBottom, s.borderRight, s.borderTop};
        }
        if (s.hasPadding()) {
            item["padding"] = {s.paddingLeft, s.paddingBottom, s.paddingRight, s.paddingTop};
        }
        list.push_back(std::move(item));
    }
    doc["sprites"] = std::move(list);
    return doc.dump(2) + "\n";
}

}  // namespace Engine
