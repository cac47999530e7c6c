/*
 * Builds bundle files from the descriptions in a source tree and the table that lists their
 * assets. Build takes the descriptions one at a time: it parses one, checks its name, writes its
 * bundle into the work folder, checks the asset files as the engine would read them and derives
 * the asset paths. Dependencies are resolved once every description is known, and then searched
 * for cycles. AssetTable relies on that result, because it looks up each dependency by name.
 * Problems end the build as exceptions whose text names the description, file or circle concerned.
 */
#include "BundleBuilder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/bundle/AudioClip.h"
#include "engine/text/Font.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/render/ImageCodec.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonJson.h"

namespace PlomPack {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
    // Binary mode keeps the bytes exactly as stored, which images, sounds and fonts need.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read \"" + file.string() + "\"");
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The word an asset path starts with decides the type the asset manager asks its bundle for.
std::string TypeWord(Engine::AssetType type) {
    switch (type) {
        case Engine::AssetType::Texture2D:
            return "texture";
        case Engine::AssetType::Sprite:
            return "sprite";
        case Engine::AssetType::TextAsset:
            return "text";
        case Engine::AssetType::AudioClip:
            return "audio";
        case Engine::AssetType::Shader:
            return "shader";
        case Engine::AssetType::Material:
            return "material";
        case Engine::AssetType::Prefab:
            return "prefab";
        case Engine::AssetType::UIAtlas:
            return "atlas";
        case Engine::AssetType::Font:
            return "font";
        case Engine::AssetType::SkeletonAtlas:
            return "skeletonatlas";
        case Engine::AssetType::SkeletonData:
            return "skeleton";
        // Leaves the switch and shares "object" with a value outside the enumeration. There is no
        // default label, so a compiler can warn when a new type lacks its word.
        case Engine::AssetType::Any:
            break;
    }
    return "object";
}

// A bundle name becomes a stored path, so it must stay below the bundles' folder.
bool IsPlainRelative(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) {
        return false;
    }
    // The bound is <= so that a trailing slash is seen: for "ui/" the second round starts at 3,
    // the size, finds an empty part and refuses the name. For "ui/common" the parts are "ui" and
    // "common", and begin ends at 10, past the size of 9.
    for (std::size_t begin = 0; begin <= path.size();) {
        std::size_t end = std::min(path.find('/', begin), path.size());
        std::string_view part = path.substr(begin, end - begin);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

// The engine's error lines while `work` runs, joined, instead of on stderr.
std::string EngineErrors(const std::function<bool()>& work, bool& ok) {
    std::string reasons;
    int sink = Engine::Log::AddSink([&reasons](Engine::LogType type, std::string_view line) {
        if (type == Engine::LogType::Error) {
            reasons += reasons.empty() ? "" : "; ";
            reasons += line;
        }
    });
    ok = work();
    Engine::Log::RemoveSink(sink);
    return reasons;
}

// A view, not a copy: the string must live as long as the span is used. A temporary passed inside
// a call lasts until that call's full expression ends.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The first component type of a prefab object tree that the host does not register, with its place.
bool FindUnknownComponent(const nlohmann::json& object, const std::string& place, std::string& found,
                          int depth = 0) {
    // The root has depth 0, and objects more than 64 levels down are not looked at, which bounds
    // the recursion. Anything that is not an object counts as holding no unknown component.
    if (!object.is_object() || depth > 64) {
        return false;
    }
    std::string here = place;
    if (auto name = object.find("name"); name != object.end() && name->is_string()) {
        // Names make the place readable in the message, as in: root "Panel"/children[0] "Button":
        // unknown component "Foo".
        here += " \"" + name->get<std::string>() + "\"";
    }
    if (auto components = object.find("components"); components != object.end() && components->is_array()) {
        for (const nlohmann::json& component : *components) {
            // An entry that is no object, or has no "type" string, is passed over. The object test
            // is repeated below because the iterator means something only for an object.
            auto type = component.is_object() ? component.find("type") : component.end();
            if (component.is_object() && type != component.end() && type->is_string() &&
                !Engine::ComponentRegistry::Contains(type->get<std::string>())) {
                found = here + ": unknown component \"" + type->get<std::string>() + "\"";
                return true;
            }
        }
    }
    if (auto children = object.find("children"); children != object.end() && children->is_array()) {
        for (std::size_t i = 0; i < children->size(); ++i) {
            // Goes depth first, an object's own components before its children, and the first hit
            // ends the whole search.
            if (FindUnknownComponent((*children)[i], here + "/children[" + std::to_string(i) + "]", found,
                                     depth + 1)) {
                return true;
            }
        }
    }
    return false;
}

// What the host would refuse when the asset loads, refused now: a package that builds must load.
void CheckAssetFiles(const fs::path& folder, const Engine::BundleManifest& manifest,
                     const std::string& where) {
    for (const Engine::AssetDescription& asset : manifest.assets) {
        // An asset without a file has nothing to read here. Sprites, text, shaders and materials
        // have no branch below, so their files are not opened by this function.
        if (asset.file.empty()) {
            continue;
        }
        std::string what = "\"" + asset.file + "\" of \"" + asset.name + "\"";
        if (asset.type == Engine::AssetType::Texture2D) {
            Engine::Image image;
            std::string error;
            if (!Engine::ImageCodec::Decode(Bytes(ReadBytes(folder / asset.file)), image, error)) {
                throw std::runtime_error(where + "the image " + what + " does not decode: " + error);
            }
        } else if (asset.type == Engine::AssetType::AudioClip) {
            // Kept in a local because Bytes only points into it while the lambda runs.
            std::string bytes = ReadBytes(folder / asset.file);
            bool ok = false;
            std::string reasons = EngineErrors(
                [&] { return Engine::AudioClip::FromWav(Bytes(bytes), asset.name) != nullptr; }, ok);
            if (!ok) {
                throw std::runtime_error(where + "the sound " + what +
                                         " is not a WAV the host reads: " + reasons);
            }
        } else if (asset.type == Engine::AssetType::SkeletonAtlas || asset.type == Engine::AssetType::SkeletonData) {
            const std::string text = ReadBytes(folder / asset.file);
            bool ok = false;
            std::string reasons = EngineErrors(
                [&] {
                    if (asset.type == Engine::AssetType::SkeletonAtlas) {
                        return Engine::Atlas::Parse(text, asset.name) != nullptr;
                    }
                    Engine::SkeletonJson reader;
                    // The description's scale goes into the reader, so the skeleton is read with
                    // the settings it is packed with.
                    reader.scale = asset.skeletonData.scale;
                    return reader.Read(text, asset.name) != nullptr;
                },
                ok);
            if (!ok) {
                throw std::runtime_error(where + "the " +
                                         (asset.type == Engine::AssetType::SkeletonAtlas ? "atlas " : "skeleton ") +
                                         what + " is refused: " + reasons);
            }
        } else if (asset.type == Engine::AssetType::UIAtlas) {
            // With exceptions turned off, bad JSON gives a discarded value, which lets the message
            // name the file and its description.
            nlohmann::json document = nlohmann::json::parse(ReadBytes(folder / asset.file), nullptr, false);
            if (document.is_discarded() || !document.is_object() || !document.contains("sprites")) {
                throw std::runtime_error(where + "the atlas " + what + " is not an atlas document");
            }
        } else if (asset.type == Engine::AssetType::Font) {
            std::string bytes = ReadBytes(folder / asset.file);
            bool ok = false;
            std::string reasons = EngineErrors(
                [&] { return Engine::Font::FromMemory(asset.name, std::move(bytes), asset.face) != nullptr; }, ok);
            if (!ok) {
                throw std::runtime_error(where + "the font " + what + " is not a font the host reads: " + reasons);
            }
        } else if (asset.type == Engine::AssetType::Prefab) {
            nlohmann::json document = nlohmann::json::parse(ReadBytes(folder / asset.file), nullptr, false);
            if (document.is_discarded()) {
                throw std::runtime_error(where + "the prefab " + what + " is not JSON");
            }
            std::string found;
            if (document.is_object() &&
                FindUnknownComponent(document.value("root", nlohmann::json()), "root", found)) {
                throw std::runtime_error(where + "the prefab " + what + ": " + found);
            }
        }
    }
}

// A cycle would make the asset manager retain dependencies without end.
void RefuseCycles(const std::vector<BundleBuilder::Bundle>& bundles) {
    std::map<std::string, const BundleBuilder::Bundle*> byName;
    for (const auto& bundle : bundles) {
        // Pointers into the caller's vector, valid because it does not change during the walk.
        byName[bundle.name] = &bundle;
    }
    std::map<std::string, int> state;  // 1: on the current path, 2: done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        int& mark = state[name];
        if (mark == 2) {
            return;
        }
        // Pushed before the mark is tested, so that the circle closes in the message. For a path
        // x, a, b that meets a again, the search starts at the first a and gives "a -> b -> a",
        // without x.
        path.push_back(name);
        if (mark == 1) {
            std::string circle;
            for (auto it = std::find(path.begin(), path.end(), name); it != path.end(); ++it) {
                circle += (circle.empty() ? "" : " -> ") + *it;
            }
            throw std::runtime_error("bundles depend on each other in a circle: " + circle);
        }
        mark = 1;
        // at() throws for a name that has no bundle, so Build checks that the dependencies exist
        // before it calls this function.
        for (const std::string& dependency : byName.at(name)->dependencies) {
            visit(dependency);
        }
        state[name] = 2;
        path.pop_back();
    };
    // Starts from every bundle, since some may not be reachable from the first.
    for (const auto& bundle : bundles) {
        visit(bundle.name);
    }
}

}  // namespace

bool BundleBuilder::IsBundleSource(const std::string& relative) {
    // The slash keeps a sibling such as "bundles2/bundle.json" from counting as bundle input.
    return relative.starts_with(std::string(SourceFolder) + "/");
}

std::vector<BundleBuilder::Bundle> BundleBuilder::Build(const fs::path& source,
                                                        const std::vector<std::string>& sources,
                                                        const fs::path& work, const Progress& progress) {
    std::vector<std::string> descriptions;
    // Keeps the order of `sources`, which fixes the order of the bundles and of the table; a
    // sorted list gives a repeatable result.
    for (const std::string& relative : sources) {
        if (IsBundleSource(relative) && fs::path(relative).filename() == DescriptionName) {
            descriptions.push_back(relative);
        }
    }
    std::vector<Bundle> bundles;
    // Returns before the work folder is created, so a tree without descriptions leaves nothing
    // behind.
    if (descriptions.empty()) {
        return bundles;
    }
    fs::create_directories(work);
    std::map<std::string, std::string> described;  // bundle name -> description
    std::set<std::string> assetPaths;
    for (const std::string& description : descriptions) {
        if (progress) {
            // bundles.size() counts the finished bundles, so the first report is 0 of the total.
            progress("bundling", bundles.size(), descriptions.size());
        }
        std::string where = "bundle description \"" + description + "\": ";
        Engine::BundleManifest manifest;
        std::string error;
        if (!Engine::BundleManifest::Parse(ReadBytes(source / description), manifest, error)) {
            throw std::runtime_error(where + error);
        }
        if (!IsPlainRelative(manifest.name)) {
            throw std::runtime_error(where + "the name \"" + manifest.name +
                                     "\" is not a plain relative path");
        }
        // emplace leaves an existing entry alone, so it->second is the earlier description and the
        // message can name both.
        if (auto [it, added] = described.emplace(manifest.name, description); !added) {
            throw std::runtime_error(where + "the name \"" + manifest.name + "\" is taken by \"" +
                                     it->second + "\"");
        }
        // Numbered because a bundle name may hold slashes: the first file is "0.bundle" whatever
        // the bundle is called.
        fs::path written = work / (std::to_string(bundles.size()) + ".bundle");
        bool ok = false;
        std::string reasons = EngineErrors(
            [&] {
                return Engine::BundleWriter::WriteFromDescription((source / description).string(),
                                                                  written.string());
            },
            ok);
        if (!ok) {
            throw std::runtime_error(where + (reasons.empty() ? "cannot build the bundle" : reasons));
        }
        // File names in a description are relative to its own folder, not to the source root.
        CheckAssetFiles((source / description).parent_path(), manifest, where);
        Bundle bundle{manifest.name, manifest.name + ".bundle", description,
                      written,       manifest.dependencies,     {}};
        for (const Engine::AssetDescription& asset : manifest.assets) {
            // The path's last segment is the name the asset manager asks the bundle for.
            if (asset.name.find('/') != std::string::npos) {
                throw std::runtime_error(where + "the asset name \"" + asset.name +
                                         "\" holds a \"/\", which its asset path cannot carry");
            }
            // A sprite "Icon" in the bundle "UI/Common" becomes "sprite/ui/common/icon".
            std::string path = Lowered(TypeWord(asset.type) + "/" + manifest.name + "/" + asset.name);
            // The set spans the whole build and holds lowered paths, so "Icon" and "icon" of one
            // type in one bundle clash, and so do bundles whose names differ only in case.
            if (!assetPaths.insert(path).second) {
                throw std::runtime_error(where + "the asset path \"" + path + "\" is already taken");
            }
            bundle.assets.push_back(std::move(path));
        }
        bundles.push_back(std::move(bundle));
    }
    // Waits until the loop above has seen every description, because a bundle may depend on one
    // that comes later in the list.
    for (const Bundle& bundle : bundles) {
        for (const std::string& dependency : bundle.dependencies) {
            if (described.count(dependency) == 0) {
                throw std::runtime_error("bundle description \"" + described[bundle.name] +
                                         "\": depends on \"" + dependency +
                                         "\", which no description in the tree names");
            }
        }
    }
    if (progress) {
        progress("bundling", descriptions.size(), descriptions.size());
    }
    // Must follow the dependency check, since the walk looks up every dependency by name.
    RefuseCycles(bundles);
    return bundles;
}

std::string BundleBuilder::AssetTable(const std::vector<Bundle>& bundles,
                                      const std::vector<std::string>& realPaths) {
    std::map<std::string, std::string> stored;
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        // at() throws if there are fewer real paths than bundles, so the plain index in the second
        // loop stays in range.
        stored[bundles[i].name] = realPaths.at(i);
    }
    // ordered_json keeps keys in the order they are added, so the text has "filename", "asset" and
    // "depend" in that order.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        nlohmann::ordered_json depend = nlohmann::ordered_json::array();
        for (const std::string& dependency : bundles[i].dependencies) {
            // The table refers to dependencies by stored path, not by bundle name. This is why the
            // map is filled completely first: a dependency may stand later in the list. An unknown
            // name throws.
            depend.push_back(stored.at(dependency));
        }
        // Three pairs with string keys form one JSON object, appended as a single entry.
        list.push_back(
            {{"filename", realPaths[i]}, {"asset", bundles[i].assets}, {"depend", std::move(depend)}});
    }
    nlohmann::ordered_json document;
    document["bundle"] = std::move(list);
    return document.dump(4) + "\n";
}

}  // namespace PlomPack
