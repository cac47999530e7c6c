/*
 * Turns the text of a texture atlas into pages and their named regions, and maps coordinates
 * inside a region to texture coordinates on its page. Parsing is one pass over the lines: a blank
 * line closes the page, a line without a colon names a page or, once a page is open, a region, and
 * a line with a colon sets a field on whichever was named last. Regions join the list only when
 * the next name, blank line or end of text closes them, and their bounds are checked after that.
 * Failures log an error and return null, so a caller gets a whole atlas or none.
 */
#include "engine/skeleton/Atlas.h"

#include <charconv>
#include <optional>

#include "engine/base/Log.h"

namespace Engine {

namespace {

// Largest page side and region count a text atlas may declare; a real atlas is far below both.
constexpr int maxPageSide = 16384;
// 65536 regions; reaching the cap fails the parse instead of dropping the rest.
constexpr std::size_t maxRegions = 1 << 16;

// Returns a view into the same characters, so it lives only as long as the text. Dropping '\r'
// lets files with CRLF line ends parse like those with LF.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Succeeds only for exactly `count` comma-separated integers: "2, 4" with count 2 gives {2, 4},
// while "2", "2,,4" and an empty value give nullopt. Ranges are left to the caller.
std::optional<std::vector<int>> Integers(std::string_view value, std::size_t count) {
    std::vector<int> out;
    while (!value.empty()) {
        const auto comma = value.find(',');
        const std::string_view part = Trim(value.substr(0, comma));
        int number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        // The end check refuses leftovers such as "12px", where from_chars stops happily after 12;
        // a number too large for int comes back as an error.
        if (error != std::errc() || end != part.data() + part.size()) {
            return std::nullopt;
        }
        out.push_back(number);
        if (comma == std::string_view::npos) {
            break;
        }
        value.remove_prefix(comma + 1);
    }
    if (out.size() != count) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

// Takes u and v as fractions of the unrotated picture, with v = 0 at its top. Width and height
// stay those of the upright picture, so a rotated region covers height by width pixels on the
// page.
void AtlasRegion::MapUv(float u, float v, float& outU, float& outV) const {
    float px = 0;
    float py = 0;
    if (rotate) {
        // The picture's top edge runs down the packed rectangle's left side.
        px = static_cast<float>(x) + v * static_cast<float>(height);
        // With x 10, y 20, width 30 and height 40, the corner u = 0, v = 0 lands on pixel (10,
        // 50), the bottom left of the packed rectangle.
        py = static_cast<float>(y) + (1.0f - u) * static_cast<float>(width);
    } else {
        px = static_cast<float>(x) + u * static_cast<float>(width);
        py = static_cast<float>(y) + v * static_cast<float>(height);
    }
    // A missing page or size divides by 1, which avoids a division by zero but leaves the result
    // in pixels.
    const float pageWidth = page != nullptr && page->width > 0 ? static_cast<float>(page->width) : 1.0f;
    const float pageHeight = page != nullptr && page->height > 0 ? static_cast<float>(page->height) : 1.0f;
    outU = px / pageWidth;
    // Atlas rows count down from the top while the resulting v counts up from the bottom, hence
    // the flip.
    outV = 1.0f - py / pageHeight;
}

std::shared_ptr<Atlas> Atlas::Parse(std::string_view text, std::string_view context) {
    auto atlas = std::make_shared<Atlas>();
    std::shared_ptr<AtlasPage> page;
    std::shared_ptr<AtlasRegion> region;
    int lineNumber = 0;
    auto fail = [&](std::string_view why) {
        Log::Error("Atlas::Parse: " + std::string(context) + " line " + std::to_string(lineNumber) + ": " +
                   std::string(why));
        return nullptr;
    };
    // Safe to call with no region open, so each place that ends one can call it unconditionally. A
    // region with no original size takes its packed size, meaning nothing was trimmed off.
    auto finishRegion = [&] {
        if (region != nullptr) {
            if (region->originalWidth == 0 && region->originalHeight == 0) {
                region->originalWidth = region->width;
                region->originalHeight = region->height;
            }
            atlas->regionList.push_back(std::move(region));
            region = nullptr;
        }
    };
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view raw = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++lineNumber;
        const std::string_view line = Trim(raw);
        if (line.empty()) {
            finishRegion();
            page = nullptr;
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            finishRegion();
            // The first name after a blank line or at the start is a page; later names are its
            // regions.
            if (page == nullptr) {
                page = std::make_shared<AtlasPage>();
                page->name = std::string(line);
                atlas->pageList.push_back(page);
            } else {
                // The previous region has already been added by finishRegion, so the list size is
                // the full count so far.
                if (atlas->regionList.size() >= maxRegions) {
                    return fail("too many regions");
                }
                region = std::make_shared<AtlasRegion>();
                region->name = std::string(line);
                region->page = page;
            }
            continue;
        }
        if (page == nullptr) {
            return fail("a field before any page name");
        }
        const std::string_view key = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        // Page fields must come before the first region name, since "size" after it sets the
        // region's size.
        if (region == nullptr) {
            if (key == "size") {
                auto size = Integers(value, 2);
                if (!size || (*size)[0] <= 0 || (*size)[1] <= 0 || (*size)[0] > maxPageSide || (*size)[1] > maxPageSide) {
                    return fail("page size must be two whole numbers in 1.." + std::to_string(maxPageSide));
                }
                page->width = (*size)[0];
                page->height = (*size)[1];
            } else if (key == "filter") {
                page->filter = value.starts_with("Nearest") ? FilterMode::Point : FilterMode::Bilinear;
            } else if (key == "repeat") {
                page->wrap = value == "none" ? TextureWrapMode::Clamp : TextureWrapMode::Repeat;
            } else if (key == "pma") {
                page->pma = value == "true";
            }
            // format and any field of later packers are not needed to draw.
            continue;
        }
        if (key == "rotate") {
            // Other angles, such as 180, fail the parse because MapUv handles only one quarter
            // turn.
            if (value == "true" || value == "90") {
                region->rotate = true;
            } else if (value == "false" || value == "0") {
                region->rotate = false;
            } else {
                return fail("rotation \"" + std::string(value) + "\" is not a quarter turn");
            }
        } else if (key == "xy" || key == "size" || key == "orig" || key == "offset") {
            auto pair = Integers(value, 2);
            // The upper limit also keeps the later sums of position and size at 32768 or less, far
            // from overflowing int.
            if (!pair || (*pair)[0] < 0 || (*pair)[1] < 0 || (*pair)[0] > maxPageSide || (*pair)[1] > maxPageSide) {
                return fail("\"" + std::string(key) + "\" must be two whole numbers in 0.." + std::to_string(maxPageSide));
            }
            const int a = (*pair)[0];
            const int b = (*pair)[1];
            if (key == "xy") {
                region->x = a;
                region->y = b;
            } else if (key == "size") {
                region->width = a;
                region->height = b;
            } else if (key == "orig") {
                region->originalWidth = a;
                region->originalHeight = b;
            } else {
                region->offsetX = static_cast<float>(a);
                region->offsetY = static_cast<float>(b);
            }
        } else if (key == "index") {
            auto number = Integers(value, 1);
            if (!number) {
                return fail("index must be a whole number");
            }
            region->index = (*number)[0];
        }
        // split and pad describe nine-patches, which skeletons do not draw.
    }
    finishRegion();
    // Bounds wait until here because a region's fields may come in any order, and "rotate" decides
    // which side lies across the page. A rotated region of width 30 and height 40 at x 70 needs
    // 110 pixels across, so a page 100 wide refuses it.
    for (const auto& each : atlas->regionList) {
        const int packedWidth = each->rotate ? each->height : each->width;
        const int packedHeight = each->rotate ? each->width : each->height;
        // Width 0 stands for a page that never gave its size; width and height are set together,
        // so one test is enough.
        if (each->page->width == 0 || each->x + packedWidth > each->page->width ||
            each->y + packedHeight > each->page->height) {
            Log::Error("Atlas::Parse: " + std::string(context) + ": region \"" + each->name + "\" lies outside page \"" +
                       each->page->name + "\"");
            return nullptr;
        }
    }
    return atlas;
}

// Linear search by exact, case-sensitive name. When several regions share a name, the first in the
// text wins, whatever their index.
std::shared_ptr<AtlasRegion> Atlas::FindRegion(std::string_view name) const {
    for (const auto& region : regionList) {
        if (region->name == name) {
            return region;
        }
    }
    return nullptr;
}

}  // namespace Engine
