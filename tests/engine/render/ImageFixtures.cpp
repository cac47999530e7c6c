/*
 * Builds tiny GIF, JPEG and PNG files in memory for the image tests by driving giflib, libjpeg,
 * libpng and zlib directly. Pixel rows go in top row first, and each builder returns a vector that
 * owns the finished bytes. The GIF path streams through a write callback into that vector, the
 * JPEG path copies out of a buffer libjpeg allocated, and the PNG path asks for the size before
 * writing. A broken GIF write or a failed final PNG write surfaces as a std::runtime_error naming
 * the step.
 */
#include "ImageFixtures.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace RenderTest {

namespace {

// giflib's output callback. UserData is the vector pointer given to EGifOpen, and the full length
// is returned because giflib takes a short count as a failed write.
int GifWrite(GifFileType* file, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Turns giflib's GIF_ERROR return into an exception, so a half-written file cannot be returned.
void Check(int result, const char* what) {
    if (result == GIF_ERROR) {
        throw std::runtime_error(what);
    }
}

}  // namespace

std::vector<std::uint8_t> MakeGif(int screenWidth, int screenHeight, const std::vector<Engine::Color32>& palette,
                                  const std::vector<GifFrame>& frames, int transparentIndex) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* file = EGifOpen(&bytes, GifWrite, &error);
    if (file == nullptr) {
        throw std::runtime_error("EGifOpen");
    }
    // A GIF colour map needs a power-of-two size, so it is fixed at 4: a 2-colour palette leaves
    // entries 2 and 3 black, and colours past the fourth are ignored.
    GifColorType colors[4] = {};
    for (std::size_t i = 0; i < 4 && i < palette.size(); ++i) {
        colors[i] = {palette[i].r, palette[i].g, palette[i].b};
    }
    ColorMapObject* map = GifMakeMapObject(4, colors);
    // Must come before the screen descriptor, because giflib writes the version stamp together
    // with it.
    EGifSetGifVersion(file, true);
    Check(EGifPutScreenDesc(file, screenWidth, screenHeight, 2, 0, map), "screen");
    bool first = true;
    for (const GifFrame& frame : frames) {
        // The control block applies to the image that follows, so it goes out before the image
        // descriptor. Only the first frame can carry the transparent index; later controlled
        // frames keep their delay and disposal but have no transparent colour.
        if ((first && transparentIndex >= 0) || frame.control) {
            GraphicsControlBlock control{frame.disposal, false, frame.delay, first ? transparentIndex : NO_TRANSPARENT_COLOR};
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            Check(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block), "gce");
        }
        first = false;
        Check(EGifPutImageDesc(file, frame.left, frame.top, frame.width, frame.height, frame.interlace, nullptr),
              "desc");
        std::vector<int> order;
        if (frame.interlace) {
            // Each pair is a pass's first row and step. Height 10 gives 0, 8, then 4, then 2, 6,
            // then 1, 3, 5, 7, 9. giflib does not reorder lines itself, so they must be sent in
            // this order.
            for (auto [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
                for (int y = start; y < frame.height; y += step) {
                    order.push_back(y);
                }
            }
        } else {
            for (int y = 0; y < frame.height; ++y) {
                order.push_back(y);
            }
        }
        std::vector<GifPixelType> row(static_cast<std::size_t>(frame.width));
        for (int y : order) {
            // The indices must hold width * height entries. The row is copied because EGifPutLine
            // wants a mutable pointer and the frame is const.
            std::memcpy(row.data(), frame.indices.data() + static_cast<std::size_t>(y * frame.width), row.size());
            Check(EGifPutLine(file, row.data(), frame.width), "line");
        }
    }
    // giflib took its own copy of the map with the screen descriptor, so this one is released
    // here.
    GifFreeMapObject(map);
    // Closing writes the trailer through GifWrite, so the bytes are complete only after this call.
    EGifCloseFile(file, &error);
    return bytes;
}

std::vector<std::uint8_t> MakeJpeg(int width, int height, const std::vector<Engine::Color32>& pixels, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before the compressor is created, since creation can
    // already report errors.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, and they also reset the quality, so this call sits
    // between the two.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            const Engine::Color32 c = pixels[static_cast<std::size_t>(info.next_scanline) * width + x];
            row[static_cast<std::size_t>(x) * 3] = c.r;
            row[static_cast<std::size_t>(x) * 3 + 1] = c.g;
            row[static_cast<std::size_t>(x) * 3 + 2] = c.b;
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress. The buffer came from malloc
    // inside libjpeg, hence the free after copying.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

std::vector<std::uint8_t> MakePng(int width, int height, const std::vector<Engine::Color32>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call does the writing.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> bytes(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr) == 0) {
        throw std::runtime_error("png_image_write_to_memory");
    }
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> MakePngHeader(std::uint32_t width, std::uint32_t height) {
    // The signature, then the IHDR length of 13. The length stays out of the chunk vector because
    // a PNG CRC covers only type and data.
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
    for (std::uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            // Big-endian, as PNG stores it: 100000 becomes 00 01 86 A0.
            chunk.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    const auto crc = static_cast<std::uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    // An empty IDAT, so the header is read in full before the data runs out.
    const std::uint8_t idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    bytes.insert(bytes.end(), std::begin(idat), std::end(idat));
    // Skips the four length bytes; with no data, the CRC covers the type name alone.
    const auto idatCrc = static_cast<std::uint32_t>(crc32(0, idat + 4, 4));
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(idatCrc >> shift));
    }
    return bytes;
}

}  // namespace RenderTest
