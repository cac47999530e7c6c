#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Atlas;
struct AtlasRegion;
class SkeletonData;

// Reads skeleton exports in the JSON format of editor version 3.8 (skins as an array, curves as
// "curve" with "c2".."c4"). Any other version, and any file that does not hold together (a
// parent after its child, an index past a list, vertex data that does not add up), is refused
// with one error line; outside input never crashes the reader. Pure data: any thread.
class SkeletonJson {
public:
    // Finds the region for an attachment path; nullptr fails the read.
    using RegionFinder = std::function<std::shared_ptr<AtlasRegion>(std::string_view path)>;

    // Without a region finder, region and mesh attachments keep no region (data-only reads).
    explicit SkeletonJson(RegionFinder finder = {}) : finder(std::move(finder)) {}
    // Regions looked up in the atlases in order.
    static RegionFinder FromAtlases(std::vector<std::shared_ptr<Atlas>> atlases);

    // Positions, lengths and sizes are multiplied by it (pixels to world units).
    float scale = 1;
    // Quiet reads only report failure by their result.
    bool logErrors = true;

    // nullptr with one error line starting "SkeletonJson: <context>: ".
    std::shared_ptr<SkeletonData> Read(std::string_view json, std::string_view context) const;

private:
    RegionFinder finder;
};

// Gives every region and mesh attachment of a data-only read its region (read on a worker,
// bound where the atlases live). False with the first path no atlas has in `missing`.
bool BindRegions(SkeletonData& data, const SkeletonJson::RegionFinder& finder, std::string& missing);

}  // namespace Engine
