#include "BundleBuilder.h"

#include <zip.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"

namespace PlomPack {
namespace {

namespace fs = std::filesystem;

// The time plompack gives every zip entry, so bundles hash the same on every build.
constexpr time_t ZipTime = 315532800;  // 1980-01-01 00:00 UTC

std::string ReadBytes(const fs::path& file) {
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

std::string ZipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

// The archive's entries, in archive order.
std::vector<std::pair<std::string, std::string>> ReadEntries(const fs::path& file) {
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        throw std::runtime_error("cannot open the bundle \"" + file.string() + "\": " + ZipError(code));
    }
    std::vector<std::pair<std::string, std::string>> entries;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_file_t* entry =
            zip_stat_index(archive, index, 0, &stat) == 0 ? zip_fopen_index(archive, index, 0) : nullptr;
        if (entry == nullptr) {
            std::string message = zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error("cannot read the bundle \"" + file.string() + "\": " + message);
        }
        std::string bytes(stat.size, '\0');
        zip_int64_t got = zip_fread(entry, bytes.data(), stat.size);
        zip_fclose(entry);
        if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
            zip_discard(archive);
            throw std::runtime_error("cannot read the bundle \"" + file.string() + "\"");
        }
        entries.emplace_back(stat.name, std::move(bytes));
    }
    zip_discard(archive);
    return entries;
}

// Rewrites an archive with fixed times and attributes: the writer stamps entries with the clock,
// which would give every build a new bundle hash and every client a needless download.
void WriteSteadyZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        throw std::runtime_error("cannot create \"" + file.string() + "\": " + ZipError(code));
    }
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_int64_t index = source == nullptr ? -1
                                              : zip_file_add(archive, name.c_str(), source,
                                                             ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            if (source != nullptr) {
                zip_source_free(source);
            }
            std::string message = zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error("cannot add \"" + name + "\" to \"" + file.string() + "\": " + message);
        }
        auto entry = static_cast<zip_uint64_t>(index);
        zip_file_set_mtime(archive, entry, ZipTime, 0);
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(0100644) << 16);
        zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(archive) != 0) {
        std::string message = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write \"" + file.string() + "\": " + message);
    }
}

// A cycle would make the asset manager retain dependencies without end.
void RefuseCycles(const std::vector<BundleBuilder::Bundle>& bundles) {
    std::map<std::string, const BundleBuilder::Bundle*> byName;
    for (const auto& bundle : bundles) {
        byName[bundle.name] = &bundle;
    }
    std::map<std::string, int> state;  // 1: on the current path, 2: done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        int& mark = state[name];
        if (mark == 2) {
            return;
        }
        path.push_back(name);
        if (mark == 1) {
            std::string circle;
            for (auto it = std::find(path.begin(), path.end(), name); it != path.end(); ++it) {
                circle += (circle.empty() ? "" : " -> ") + *it;
            }
            throw std::runtime_error("bundles depend on each other in a circle: " + circle);
        }
        mark = 1;
        for (const std::string& dependency : byName.at(name)->dependencies) {
            visit(dependency);
        }
        state[name] = 2;
        path.pop_back();
    };
    for (const auto& bundle : bundles) {
        visit(bundle.name);
    }
}

}  // namespace

bool BundleBuilder::IsBundleSource(const std::string& relative) {
    return relative.starts_with(std::string(SourceFolder) + "/");
}

std::vector<BundleBuilder::Bundle> BundleBuilder::Build(const fs::path& source,
                                                        const std::vector<std::string>& sources,
                                                        const fs::path& work, const Progress& progress) {
    std::vector<std::string> descriptions;
    for (const std::string& relative : sources) {
        if (IsBundleSource(relative) && fs::path(relative).filename() == DescriptionName) {
            descriptions.push_back(relative);
        }
    }
    std::vector<Bundle> bundles;
    if (descriptions.empty()) {
        return bundles;
    }
    fs::create_directories(work);
    std::map<std::string, std::string> described;  // bundle name -> description
    std::set<std::string> assetPaths;
    for (const std::string& description : descriptions) {
        if (progress) {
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
        if (auto [it, added] = described.emplace(manifest.name, description); !added) {
            throw std::runtime_error(where + "the name \"" + manifest.name + "\" is taken by \"" +
                                     it->second + "\"");
        }
        fs::path written = work / "bundle.part";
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
        WriteSteadyZip(written, ReadEntries(written));
        Bundle bundle{
            manifest.name, manifest.name + ".bundle", ReadBytes(written), manifest.dependencies, {}};
        fs::remove(written);
        for (const Engine::AssetDescription& asset : manifest.assets) {
            // The path's last segment is the name the asset manager asks the bundle for.
            if (asset.name.find('/') != std::string::npos) {
                throw std::runtime_error(where + "the asset name \"" + asset.name +
                                         "\" holds a \"/\", which its asset path cannot carry");
            }
            std::string path = Lowered(TypeWord(asset.type) + "/" + manifest.name + "/" + asset.name);
            if (!assetPaths.insert(path).second) {
                throw std::runtime_error(where + "the asset path \"" + path + "\" is already taken");
            }
            bundle.assets.push_back(std::move(path));
        }
        bundles.push_back(std::move(bundle));
    }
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
    RefuseCycles(bundles);
    return bundles;
}

std::string BundleBuilder::AssetTable(const std::vector<Bundle>& bundles,
                                      const std::vector<std::string>& realPaths) {
    std::map<std::string, std::string> stored;
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        stored[bundles[i].name] = realPaths.at(i);
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        nlohmann::ordered_json depend = nlohmann::ordered_json::array();
        for (const std::string& dependency : bundles[i].dependencies) {
            depend.push_back(stored.at(dependency));
        }
        list.push_back(
            {{"filename", realPaths[i]}, {"asset", bundles[i].assets}, {"depend", std::move(depend)}});
    }
    nlohmann::ordered_json document;
    document["bundle"] = std::move(list);
    return document.dump(4) + "\n";
}

}  // namespace PlomPack
