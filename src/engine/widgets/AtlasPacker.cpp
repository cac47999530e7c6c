/*
 * Packs rectangles onto one page and builds a sprite atlas from a folder of PNG files. Pack
 * validates and orders the sizes, then retries the placement on ever larger pages until all fit or
 * the size limit is reached. BuildFromFolder reads the optional settings, decodes and trims the
 * images, has Pack place them, copies their pixels to the page and produces the PNG and JSON.
 * Sources, inputs, placements and sprites share one index order, which ties each result back to
 * its image.
 */
#include "engine/widgets/AtlasPacker.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>

#include <nlohmann/json.hpp>

#include "engine/render/ImageCodec.h"
#include "engine/widgets/UIAtlas.h"

namespace Engine {
namespace {

// Unused space in the bin, with y growing downwards. Free rectangles may overlap each other; each
// placement cuts all those it touches.
struct Free {
    int x, y, w, h;
};

// Shared edges count as inside, so two equal rectangles contain each other.
bool Contains(const Free& a, const Free& b) {
    return b.x >= a.x && b.y >= a.y && b.x + b.w <= a.x + a.w && b.y + b.h <= a.y + a.h;
}

// Maximal rectangles over a width x height bin; false when a rectangle finds no place.
bool PackInto(int width, int height, const std::vector<std::pair<int, int>>& sizes, const std::vector<std::size_t>& order,
              std::vector<RectInt>& out) {
    std::vector<Free> free{{0, 0, width, height}};
    // Results are stored by input index, not by placing order. Resetting them here lets the caller
    // reuse the vector after a failed attempt.
    out.assign(sizes.size(), {});
    for (std::size_t index : order) {
        const auto [w, h] = sizes[index];
        int bestShort = std::numeric_limits<int>::max(), bestLong = std::numeric_limits<int>::max();
        Free best{0, 0, 0, 0};
        bool found = false;
        for (const Free& f : free) {
            if (f.w >= w && f.h >= h) {
                // Leftover space decides the fit: a 48x30 rectangle in a 50x40 space leaves 2 and
                // 10, so its short side is 2 and its long side 10. The smallest short side wins,
                // then the smallest long side; on a full tie the earlier space stays.
                const int shortSide = std::min(f.w - w, f.h - h), longSide = std::max(f.w - w, f.h - h);
                if (shortSide < bestShort || (shortSide == bestShort && longSide < bestLong)) {
                    bestShort = shortSide, bestLong = longSide;
                    best = {f.x, f.y, w, h};
                    found = true;
                }
            }
        }
        if (!found) {
            return false;
        }
        out[index] = {best.x, best.y, w, h};
        std::vector<Free> next;
        for (const Free& f : free) {
            // Spaces that merely touch the placed rectangle along an edge are not cut.
            if (best.x >= f.x + f.w || best.x + best.w <= f.x || best.y >= f.y + f.h || best.y + best.h <= f.y) {
                next.push_back(f);
                continue;
            }
            // Up to four strips remain around the placed rectangle, each spanning the full height
            // or width of the old space, so they overlap. Placing 30x20 in the corner of a 100x100
            // space leaves 70x100 on the right and 100x80 below.
            if (best.x > f.x) next.push_back({f.x, f.y, best.x - f.x, f.h});
            if (best.x + best.w < f.x + f.w) next.push_back({best.x + best.w, f.y, f.x + f.w - best.x - best.w, f.h});
            if (best.y > f.y) next.push_back({f.x, f.y, f.w, best.y - f.y});
            if (best.y + best.h < f.y + f.h) next.push_back({f.x, best.y + best.h, f.w, f.y + f.h - best.y - best.h});
        }
        free.clear();
        for (std::size_t i = 0; i < next.size(); ++i) {
            bool inside = false;
            for (std::size_t j = 0; j < next.size() && !inside; ++j) {
                // Drops spaces lying inside another one, which would add no new position. For
                // equal spaces the index test keeps the first; without it both would be dropped
                // and usable room lost.
                if (i != j && Contains(next[j], next[i]) && !(Contains(next[i], next[j]) && j > i)) {
                    inside = true;
                }
            }
            if (!inside) {
                free.push_back(next[i]);
            }
        }
    }
    return true;
}

// Values of 1 or less give 1, 100 gives 128, and exact powers stay as they are. The cap at 2^30
// keeps the shift from overflowing.
int NextPowerOfTwo(int v) {
    int p = 1;
    while (p < v && p < (1 << 30)) {
        p <<= 1;
    }
    return p;
}

}  // namespace

// Without inputs the result is a valid 1x1 page with no placements. On failure ok stays false,
// error is set and placements is empty.
AtlasPackerResult AtlasPacker::Pack(std::span<const AtlasPackerInput> inputs, const AtlasPackerSettings& settings) {
    AtlasPackerResult result;
    const int padding = std::max(0, settings.padding);
    const int maxSize = std::clamp(settings.maxSize, 1, 16384);
    std::vector<std::pair<int, int>> sizes;
    std::int64_t area = 0;
    int widest = 1, tallest = 1;
    for (const AtlasPackerInput& in : inputs) {
        // Rejecting oversized inputs first means the growth loop deals with rectangles that each
        // fit the largest page. It also bounds both sides by 16384, so the width times height in
        // the sort fits an int.
        if (in.width <= 0 || in.height <= 0 || in.width > maxSize || in.height > maxSize) {
            result.error = "\"" + in.name + "\" is " + std::to_string(in.width) + "x" + std::to_string(in.height) +
                           ", which no page up to " + std::to_string(maxSize) + " pixels can hold";
            return result;
        }
        // The padding is added to the right and bottom of each rectangle, which leaves the gap
        // between neighbours.
        sizes.emplace_back(in.width + padding, in.height + padding);
        area += static_cast<std::int64_t>(in.width + padding) * (in.height + padding);
        widest = std::max(widest, in.width);
        tallest = std::max(tallest, in.height);
    }
    std::vector<std::size_t> order(inputs.size());
    std::iota(order.begin(), order.end(), 0);
    // Large rectangles go first, while big spaces are still whole. The name breaks ties so that
    // the order does not depend on the order of the inputs.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const AtlasPackerInput &x = inputs[a], &y = inputs[b];
        const int lx = std::max(x.width, x.height), ly = std::max(y.width, y.height);
        if (lx != ly) return lx > ly;
        if (x.width * x.height != y.width * y.height) return x.width * x.height > y.width * y.height;
        return x.name < y.name;
    });
    // Candidate pages from the smallest that could hold the area, growing the shorter side.
    int w = std::max(widest, 1), h = std::max(tallest, 1);
    // With widest 40, tallest 30 and a padded area of 10000, the sides go 40x30, 40x60, 80x60,
    // 80x120 and stop at 160x120. Rounding to powers of two then gives 256x128.
    while (static_cast<std::int64_t>(w) * h < area) {
        (w <= h ? w : h) *= 2;
    }
    if (settings.powerOfTwo) {
        w = NextPowerOfTwo(w), h = NextPowerOfTwo(h);
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
        // w and h may run past the limit while growing; the page itself is clamped.
        const int pw = std::min(w, maxSize), ph = std::min(h, maxSize);
        // The bin reaches `padding` past the page so the last row and column need none.
        if (PackInto(pw + padding, ph + padding, sizes, order, result.placements)) {
            // The placements still include the padding, so the real sizes are put back. With
            // padding 2, a 64 wide page has a 66 wide bin: two sprites 31 wide take 33 each, and
            // the second ends exactly at 64.
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                result.placements[i].width = inputs[i].width;
                result.placements[i].height = inputs[i].height;
            }
            result.ok = true;
            result.width = pw;
            result.height = ph;
            return result;
        }
        if (pw >= maxSize && ph >= maxSize) {
            break;
        }
        // The shorter side grows unless it has reached the limit, in which case the other does.
        // Without powers of two a side grows by a quarter, 100 to 125, and by at least 1 so that
        // small sides still move.
        if ((w <= h && w < maxSize) || h >= maxSize) {
            w = settings.powerOfTwo ? w * 2 : w + std::max(1, w / 4);
        } else {
            h = settings.powerOfTwo ? h * 2 : h + std::max(1, h / 4);
        }
    }
    result.placements.clear();
    result.error = "the sprites do not fit a page of " + std::to_string(maxSize) + "x" + std::to_string(maxSize);
    return result;
}

bool AtlasPacker::BuildFromFolder(const std::string& folder, const std::string& pageFile, BuiltAtlas& out,
                                  std::string& error) {
    namespace fs = std::filesystem;
    // Cleared first and filled after the last check, so a failed call leaves no partial atlas
    // behind.
    out = {};
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "\"" + folder + "\" is not a folder";
        return false;
    }
    AtlasPackerSettings settings;
    bool trim = true;
    std::map<std::string, std::array<int, 4>> borders;
    const fs::path config = fs::path(folder) / "atlas.json";
    if (fs::exists(config, ec)) {
        std::ifstream in(config, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // With exceptions turned off, a syntax error comes back as a discarded value, tested
        // below. Wrong types and border arrays with fewer than four numbers still throw, which the
        // catch turns into an error.
        const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) {
            error = config.string() + ": not a JSON object";
            return false;
        }
        try {
            // Absent keys keep their defaults. powerOfTwo is not read from the file, so folder
            // pages use its default.
            settings.padding = doc.value("padding", settings.padding);
            settings.maxSize = doc.value("maxSize", settings.maxSize);
            trim = doc.value("trim", trim);
            if (doc.contains("borders")) {
                for (const auto& [name, b] : doc.at("borders").items()) {
                    borders[name] = {b.at(0).get<int>(), b.at(1).get<int>(), b.at(2).get<int>(), b.at(3).get<int>()};
                }
            }
        } catch (const nlohmann::json::exception& e) {
            error = config.string() + ": " + e.what();
            return false;
        }
        if (settings.padding < 0 || settings.padding > 64 || settings.maxSize < 1 || settings.maxSize > 16384) {
            error = config.string() + ": padding must be 0..64 and maxSize 1..16384";
            return false;
        }
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting gives the sprites a stable one.
    std::sort(files.begin(), files.end());
    struct Source {
        std::string name;
        Image image;
        int left = 0, bottom = 0, right = 0, top = 0;  // trimmed away
    };
    std::vector<Source> sources;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Source s;
        s.name = file.stem().string();
        std::string why;
        if (!ImageCodec::DecodePng(bytes, s.image, why)) {
            error = file.string() + ": " + why;
            return false;
        }
        if (trim) {
            // The box starts inverted, so x1 stays -1 when no pixel has alpha. Such an image is
            // not trimmed and keeps its full size.
            int x0 = s.image.width, y0 = s.image.height, x1 = -1, y1 = -1;
            for (int y = 0; y < s.image.height; ++y) {
                for (int x = 0; x < s.image.width; ++x) {
                    if (s.image.pixels[static_cast<std::size_t>(y) * s.image.width + x].a != 0) {
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                    }
                }
            }
            // A sprite with a border keeps its full size: trimming would move the slices.
            if (x1 >= 0 && !borders.contains(s.name)) {
                // In an image 10 wide with visible columns 2 to 6, left is 2 and right is 10 - 1 -
                // 6 = 3, leaving 5 columns. Row 0 is the bottom row, so y0 gives the bottom trim.
                s.left = x0, s.bottom = y0, s.right = s.image.width - 1 - x1, s.top = s.image.height - 1 - y1;
            }
        }
        sources.push_back(std::move(s));
    }
    for (const auto& entry : borders) {
        const std::string& name = entry.first;
        const std::array<int, 4>& b = entry.second;
        const auto it = std::find_if(sources.begin(), sources.end(), [&](const Source& s) { return s.name == name; });
        if (it == sources.end()) {
            error = "a border is given for \"" + name + "\", which is no PNG of the folder";
            return false;
        }
        // Borders are left, bottom, right, top. They are checked against the full image size,
        // which holds because sprites with a border are not trimmed.
        if (b[0] < 0 || b[1] < 0 || b[2] < 0 || b[3] < 0 || b[0] + b[2] > it->image.width || b[1] + b[3] > it->image.height) {
            error = "the border of \"" + name + "\" does not fit its " + std::to_string(it->image.width) + "x" +
                    std::to_string(it->image.height) + " pixels";
            return false;
        }
    }
    std::vector<AtlasPackerInput> inputs;
    for (const Source& s : sources) {
        inputs.push_back({s.name, std::max(1, s.image.width - s.left - s.right), std::max(1, s.image.height - s.bottom - s.top)});
    }
    const AtlasPackerResult packed = Pack(inputs, settings);
    if (!packed.ok) {
        error = packed.error;
        return false;
    }
    Image page;
    page.width = packed.width;
    page.height = packed.height;
    page.pixels.assign(static_cast<std::size_t>(page.width) * page.height, Color32{0, 0, 0, 0});
    std::vector<UISpriteData> sprites;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        const RectInt& at = packed.placements[i];
        // Placements count from the top; image rows from the bottom.
        for (int y = 0; y < at.height; ++y) {
            const int sourceRow = s.bottom + y;
            // Turns a distance from the top into a row from the bottom: on a page 64 high, a
            // sprite 10 high at y 0 fills rows 54 to 63.
            const int pageRow = page.height - at.y - at.height + y;
            for (int x = 0; x < at.width; ++x) {
                page.pixels[static_cast<std::size_t>(pageRow) * page.width + at.x + x] =
                    s.image.pixels[static_cast<std::size_t>(sourceRow) * s.image.width + s.left + x];
            }
        }
        UISpriteData d;
        d.name = s.name;
        d.x = at.x, d.y = at.y, d.width = at.width, d.height = at.height;
        // The trimmed edges are recorded as padding, so size plus padding gives back the original
        // image size.
        d.paddingLeft = s.left, d.paddingBottom = s.bottom, d.paddingRight = s.right, d.paddingTop = s.top;
        if (const auto b = borders.find(s.name); b != borders.end()) {
            d.borderLeft = b->second[0], d.borderBottom = b->second[1], d.borderRight = b->second[2], d.borderTop = b->second[3];
        }
        sprites.push_back(std::move(d));
    }
    for (std::size_t i = 1; i < sprites.size(); ++i) {
        if (sprites[i].name == sprites[i - 1].name) {
            error = "two sprites are named \"" + sprites[i].name + "\"";
            return false;
        }
    }
    std::string why;
    out.png = ImageCodec::EncodePng(page, why);
    if (out.png.empty()) {
        error = "the page cannot be encoded: " + why;
        return false;
    }
    out.json = UIAtlas::ToJson(sprites, pageFile, page.width, page.height);
    out.sprites = static_cast<int>(sprites.size());
    return true;
}

}  // namespace Engine
