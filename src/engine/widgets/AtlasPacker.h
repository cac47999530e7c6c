#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Rect.h"

namespace Engine {

struct AtlasPackerSettings {
    // Empty pixels between sprites (not at the page's edges).
    int padding = 2;
    // Neither side of the page grows beyond this.
    int maxSize = 2048;
    // Pages of power-of-two sides.
    bool powerOfTwo = true;
};

struct AtlasPackerInput {
    std::string name;
    int width = 0;
    int height = 0;
};

struct AtlasPackerResult {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    // One per input, in input order: pixels from the page's top left.
    std::vector<RectInt> placements;
};

// The folder form's output: the page image and our atlas document.
struct BuiltAtlas {
    std::vector<std::uint8_t> png;
    std::string json;
    int sprites = 0;
};

// Places rectangles on one page with the maximal-rectangles method (best short side fit), trying
// the smallest page first and growing it until everything fits or maxSize is reached. The result
// depends only on the inputs (sorted by longer side, area, then name), so packing the same folder
// twice gives the same bytes. Any thread.
class AtlasPacker {
public:
    static AtlasPackerResult Pack(std::span<const AtlasPackerInput> inputs, const AtlasPackerSettings& settings);

    // Every PNG directly in `folder` becomes a sprite named after its file stem; transparent
    // edges are trimmed into padding; an optional "atlas.json" beside them gives settings and
    // slicing borders ({"padding": 2, "maxSize": 2048, "trim": true, "borders": {"name": [l, b, r, t]}}).
    // False with `error` set when a file cannot be read or decoded, a name repeats, a border
    // does not fit its sprite, or the sprites do not fit the largest page.
    static bool BuildFromFolder(const std::string& folder, const std::string& pageFile, BuiltAtlas& out,
                                std::string& error);
};

}  // namespace Engine
