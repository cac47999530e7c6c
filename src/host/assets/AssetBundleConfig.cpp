/*
 * Turns the text of the asset table into bundle entries, or into one error message. The text is
 * parsed without exceptions; the shape checks after that throw, and a single handler turns the
 * throw into nullopt, so a caller gets the whole table or nothing. File names are not checked for
 * being empty or repeated.
 */
#include "host/assets/AssetBundleConfig.h"

#include <nlohmann/json.hpp>

namespace GameCore {
namespace {

using Json = nlohmann::json;

// A missing or null member is empty; any other non-matching type refuses the document.
std::vector<std::string> Strings(const Json& object, const char* key, const std::string& place) {
    // The place goes in front of the key in the message, so a wrong "depend" in the third entry
    // reads "bundle[2].depend is not an array". Null is accepted for the whole list but not for an
    // item inside it.
    std::vector<std::string> out;
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return out;
    }
    if (!found->is_array()) {
        throw std::runtime_error(place + "." + key + " is not an array");
    }
    for (const Json& item : *found) {
        if (!item.is_string()) {
            throw std::runtime_error(place + "." + key + " holds a value that is not a string");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

std::optional<AssetBundleConfig> AssetBundleConfig::Parse(std::string_view text, std::string& error) {
    // The last argument turns parse exceptions off, so bad syntax gives a discarded value that the
    // next line tests. An array or a number at the top level is refused there too.
    Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    AssetBundleConfig config;
    try {
        auto bundles = document.find("bundle");
        // An object without "bundle", such as {}, is valid and gives an empty table.
        if (bundles != document.end() && !bundles->is_null()) {
            if (!bundles->is_array()) {
                throw std::runtime_error("bundle is not an array");
            }
            for (std::size_t i = 0; i < bundles->size(); ++i) {
                const Json& item = (*bundles)[i];
                const std::string place = "bundle[" + std::to_string(i) + "]";
                if (!item.is_object()) {
                    throw std::runtime_error(place + " is not an object");
                }
                AssetBundleEntryConfig entry;
                auto filename = item.find("filename");
                if (filename != item.end() && !filename->is_null()) {
                    if (!filename->is_string()) {
                        throw std::runtime_error(place + ".filename is not a string");
                    }
                    entry.filename = filename->get<std::string>();
                }
                entry.asset = Strings(item, "asset", place);
                entry.depend = Strings(item, "depend", place);
                config.bundle.push_back(std::move(entry));
            }
        }
    } catch (const std::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
    return config;
}

}  // namespace GameCore
