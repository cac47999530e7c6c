/*
 * Turns PNG, JPEG and GIF bytes into bottom-up RGBA images and writes such images back as PNG.
 * Decode picks a decoder from the leading bytes; the decoders empty their output first and report
 * failure through a false result and an error text. Sizes are checked against the Texture limits
 * before pixel storage is allocated. PNG goes through libpng's simplified API, JPEG through a
 * setjmp frame kept apart from C++ objects, and both GIF entry points share one reader that
 * composes frames and hands them to a callback.
 */
#include "engine/render/ImageCodec.h"


#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "engine/render/Texture.h"

namespace Engine {

namespace {

std::string SizeText(long long width, long long height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Takes long long so that unsigned header fields and sums of GIF offsets arrive unwrapped. The
// product is evaluated only once both sides have passed their own limit. On failure it fills the
// error, which callers pass on as it is.
bool CheckSize(long long width, long long height, std::string& error) {
    if (width <= 0 || height <= 0 || width > Texture::maxDimension || height > Texture::maxDimension ||
        width * height > Texture::maxPixels) {
        error = "image size " + SizeText(width, height) + " is out of range";
        return false;
    }
    return true;
}

// libpng allocates a chunk's declared length before reading it, so a few bytes claiming a 1 GB text
// chunk would cost a 1 GB allocation. All the data is in memory: a chunk that does not fit in it
// is corrupt, whatever its kind.
bool PngChunksFit(std::span<const std::uint8_t> bytes, std::string& error) {
    // Skips the 8 signature bytes. The caller must pass at least 8 bytes, or the unsigned
    // subtraction below would wrap.
    std::size_t at = 8;
    while (bytes.size() - at >= 8) {
        const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                     std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        // Length, type, data and CRC.
        if (std::uint64_t{length} + 12 > bytes.size() - at) {
            error = "corrupt PNG data (a chunk of " + std::to_string(length) + " bytes runs past the end of the data)";
            return false;
        }
        // Whatever follows the end chunk is not examined, so trailing data does not fail the
        // check.
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) {
            break;
        }
        // The test above keeps this step within the data, so at stays at or below the size and the
        // loop's subtraction holds.
        at += std::size_t{length} + 12;
    }
    return true;
}

// Top-down rows from a decoder into bottom-up storage.
void FlipRows(Image& image) {
    // Swaps rows from both ends towards the middle: with 5 rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    const std::size_t w = static_cast<std::size_t>(image.width);
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(image.pixels.begin() + static_cast<std::ptrdiff_t>(top * w),
                         image.pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * w),
                         image.pixels.begin() + static_cast<std::ptrdiff_t>(bottom * w));
    }
}

// --- JPEG: libjpeg reports fatal errors by longjmp, so everything alive across the jump below is
// plain data owned by the caller.

struct JpegError {
    // Must stay the first member: the callbacks get only a pointer to the manager and cast it back
    // to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires this handler not to return. It formats the message while the failing state is
// still intact, then jumps back to the setjmp in DecodeJpegInto.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Corrupt data (a truncated stream, bad Huffman codes, stray bytes) is only a warning to libjpeg,
// which pads the picture with grey and goes on; here every warning is an error.
void JpegEmitMessage(j_common_ptr info, int level) {
    // libjpeg passes -1 for warnings and 0 or more for trace messages, which are dropped here.
    if (level < 0) {
        JpegErrorExit(info);
    }
}

// Every 8x8 block of the most detailed component costs a Huffman-coded file at least one bit, so
// a file of n bytes holds at most 512 n pixels; arithmetic coding may beat that by far, but not by
// this much. Anything larger is a lie told to make the decoder allocate.
bool PlausibleJpegSize(const jpeg_decompress_struct& info, unsigned long bytes) {
    const std::uint64_t pixels = std::uint64_t{info.image_width} * info.image_height;
    const std::uint64_t perByte = info.arith_code ? std::uint64_t{512} * 64 : 512;
    return pixels <= std::uint64_t{bytes} * perByte;
}

// Progressive streams can carry thousands of tiny scans that cost minutes to decode.
constexpr int maxJpegScans = 1000;

// libjpeg calls this repeatedly while it works, including while it absorbs scans inside
// jpeg_start_decompress, so the limit also holds before the first row comes out. Scan 1000 is
// still accepted and scan 1001 stops the decode. The text is written by hand because this path
// bypasses JpegErrorExit.
void JpegProgress(j_common_ptr info) {
    if (info->is_decompressor) {
        auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
        if (decompress->input_scan_number > maxJpegScans) {
            std::snprintf(reinterpret_cast<JpegError*>(info->err)->message, JMSG_LENGTH_MAX, "too many scans");
            std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
        }
    }
}

// Carries everything between DecodeJpeg and DecodeJpegInto by pointer, so the image and the error
// string live in the caller's frame, which the jump does not unwind. The caller keeps ownership of
// all of it.
struct JpegJob {
    const std::uint8_t* bytes;
    unsigned long size;
    Image* out;
    std::string* error;
    char message[JMSG_LENGTH_MAX];
};

// Kept out of DecodeJpegInto, whose frame must hold no object with a destructor across setjmp.
[[gnu::noinline]] void OversizeJpegError(JpegJob& job, long long width, long long height) {
    *job.error = "image size " + SizeText(width, height) + " is more than " + std::to_string(job.size) +
                 " bytes of JPEG data can hold";
}

// Returns 1 on success. Only trivially destructible locals live here.
int DecodeJpegInto(JpegJob* job) {
    jpeg_decompress_struct info;
    JpegError error;
    jpeg_progress_mgr progress;
    // Zeroed so that the cleanup after an early jump does not follow stray pointers.
    std::memset(&info, 0, sizeof info);
    // The error manager has to be in place before jpeg_create_decompress, which can itself report
    // an error. The two overrides follow because jpeg_std_error fills in the default handlers.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegEmitMessage;
    error.message[0] = '\0';
    // Reached a second time, with a nonzero value, when a callback jumps. The message is copied to
    // the job because the local error struct goes away with this frame.
    if (setjmp(error.jump) != 0) {
        std::memcpy(job->message, error.message, sizeof job->message);
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_create_decompress(&info);
    progress.progress_monitor = JpegProgress;
    // Set after jpeg_create_decompress, which clears the struct apart from the error manager and
    // client data.
    info.progress = &progress;
    jpeg_mem_src(&info, job->bytes, job->size);
    jpeg_read_header(&info, TRUE);
    // The header gives the size before jpeg_start_decompress allocates its working buffers.
    // CheckSize writes the caller's error string, and that text takes precedence over the job
    // message.
    if (!CheckSize(info.image_width, info.image_height, *job->error)) {
        job->message[0] = '\0';
        jpeg_destroy_decompress(&info);
        return 0;
    }
    if (!PlausibleJpegSize(info, job->size)) {
        OversizeJpegError(*job, info.image_width, info.image_height);
        job->message[0] = '\0';
        jpeg_destroy_decompress(&info);
        return 0;
    }
    // A libjpeg-turbo extension that writes four bytes per pixel with opaque alpha, so rows can be
    // decoded straight into the Color32 storage.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    job->out->width = static_cast<int>(info.output_width);
    job->out->height = static_cast<int>(info.output_height);
    job->out->pixels.assign(static_cast<std::size_t>(info.output_width) * info.output_height, Color32{});
    // jpeg_read_scanlines advances output_scanline, which serves as both loop counter and row
    // index. Rows land top-down here; DecodeJpeg flips them afterwards.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(job->out->pixels.data() +
                                                  static_cast<std::size_t>(info.output_scanline) * info.output_width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Reads on to the end of the image, so damage found after the last row still jumps to the
    // error path and fails the decode.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 1;
}

// --- GIF

struct GifSource {
    // A read cursor over borrowed bytes. The offset never exceeds the size, which keeps the
    // subtraction in GifRead from wrapping.
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t offset;
};

int GifRead(GifFileType* file, GifByteType* buffer, int length) {
    auto* source = static_cast<GifSource*>(file->UserData);
    if (length <= 0) {
        return 0;
    }
    // A request past the end gets only what is left, possibly 0 bytes; giflib treats a short count
    // as a read error, so truncated data is reported as corrupt.
    const std::size_t count = std::min(static_cast<std::size_t>(length), source->size - source->offset);
    std::memcpy(buffer, source->bytes + source->offset, count);
    source->offset += count;
    return static_cast<int>(count);
}

// Closes the giflib handle on every return path of ReadGif. The pointer stays null when opening
// failed, and then there is nothing to close.
struct GifCloser {
    GifFileType* file = nullptr;
    ~GifCloser() {
        if (file != nullptr) {
            int ignored = 0;
            DGifCloseFile(file, &ignored);
        }
    }
};

std::string GifErrorText(int code) {
    // giflib returns null for codes it does not know, so the number itself is shown instead.
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "GIF error " + std::to_string(code);
}

}  // namespace

// Looks only at the signature, checking the length before each comparison. A match says nothing
// about the rest of the data, which the decoder still has to verify.
ImageFormat ImageCodec::Detect(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), png, 8) == 0) {
        return ImageFormat::Png;
    }
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
        return ImageFormat::Jpeg;
    }
    if (bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0)) {
        return ImageFormat::Gif;
    }
    return ImageFormat::Unknown;
}

const char* ImageCodec::FormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Gif:
            return "GIF";
        case ImageFormat::Unknown:
            break;
    }
    return "unknown";
}

// The format comes from the bytes alone, so a file name or declared type plays no part. Empty
// input is detected as Unknown and gets its own message.
bool ImageCodec::Decode(std::span<const std::uint8_t> bytes, Image& out, std::string& error) {
    switch (Detect(bytes)) {
        case ImageFormat::Png:
            return DecodePng(bytes, out, error);
        case ImageFormat::Jpeg:
            return DecodeJpeg(bytes, out, error);
        case ImageFormat::Gif:
            return DecodeGif(bytes, out, error);
        case ImageFormat::Unknown:
            break;
    }
    out = {};
    error = bytes.empty() ? "no data" : "not a PNG, JPEG or GIF image";
    return false;
}

bool ImageCodec::DecodePng(std::span<const std::uint8_t> bytes, Image& out, std::string& error) {
    out = {};
    // Shorter input skips the chunk walk, which needs 8 bytes, and is left for libpng to reject.
    if (bytes.size() >= 8 && !PngChunksFit(bytes, error)) {
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        error = std::string("corrupt PNG data (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    if (!CheckSize(image.width, image.height, error)) {
        png_image_free(&image);
        return false;
    }
    // Set after the header has been read, since that call stores the file's own format here.
    // libpng then converts palette, grey and 16-bit images to 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    Image result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    // A negative stride asks libpng for bottom-up rows, our storage order.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    if (png_image_finish_read(&image, nullptr, result.pixels.data(), stride, nullptr) == 0) {
        error = std::string("corrupt PNG data (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    // The output is assigned only after a complete read, so a failed decode leaves it empty rather
    // than half filled.
    out = std::move(result);
    return true;
}

bool ImageCodec::DecodeJpeg(std::span<const std::uint8_t> bytes, Image& out, std::string& error) {
    out = {};
    if (bytes.empty()) {
        error = "no data";
        return false;
    }
    Image result;
    JpegJob job{bytes.data(), static_cast<unsigned long>(bytes.size()), &result, &error, {}};
    // Cleared so that an empty string after a failure means the reason is in the job message; the
    // size checks fill the string themselves.
    error.clear();
    if (DecodeJpegInto(&job) == 0) {
        if (error.empty()) {
            error = std::string("corrupt JPEG data (") + job.message + ")";
        }
        return false;
    }
    FlipRows(result);
    out = std::move(result);
    return true;
}

namespace {

enum class GifDisposal { None, Background, Previous };

// Reads the frames in order, composing each on the logical screen; `frameDone` receives the
// screen after each frame and returns false to stop. Disposal applies before the next frame.
bool ReadGif(std::span<const std::uint8_t> bytes, std::string& error,
             const std::function<bool(const Image& screen, int delayCentiseconds)>& frameDone) {
    GifSource source{bytes.data(), bytes.size(), 0};
    int code = 0;
    GifCloser gif;
    gif.file = DGifOpen(&source, GifRead, &code);
    if (gif.file == nullptr) {
        error = "corrupt GIF data (" + GifErrorText(code) + ")";
        return false;
    }
    GifFileType* file = gif.file;
    int transparent = NO_TRANSPARENT_COLOR;
    int delay = 0;
    GifDisposal disposal = GifDisposal::None;
    Image screen;
    bool any = false;
    // Reads giflib's last error code, so it must run right after the failing call. It returns
    // false so that callers can return its result directly.
    auto corrupt = [&] {
        error = "corrupt GIF data (" + GifErrorText(file->Error) + ")";
        return false;
    };
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file, &record) == GIF_ERROR) {
            return corrupt();
        }
        // Reaching the trailer counts as success only if at least one image came before it.
        if (record == TERMINATE_RECORD_TYPE) {
            if (!any) {
                error = "GIF data has no image";
            }
            return any;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int extensionCode = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file, &extensionCode, &block) == GIF_ERROR) {
                return corrupt();
            }
            // The first byte is the length of the sub-block and the payload starts after it. These
            // settings are held until the next image record, because the control extension comes
            // before the frame it describes.
            if (extensionCode == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                    transparent = control.TransparentColor;
                    delay = control.DelayTime;
                    disposal = control.DisposalMode == DISPOSE_BACKGROUND ? GifDisposal::Background
                               : control.DisposalMode == DISPOSE_PREVIOUS ? GifDisposal::Previous
                                                                          : GifDisposal::None;
                }
            }
            // Every sub-block has to be consumed, or the next record type would be read from the
            // middle of this extension.
            while (block != nullptr) {
                if (DGifGetExtensionNext(file, &block) == GIF_ERROR) {
                    return corrupt();
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (DGifGetImageDesc(file) == GIF_ERROR) {
            return corrupt();
        }
        const GifImageDesc& frame = file->Image;
        if (!CheckSize(frame.Width, frame.Height, error)) {
            return false;
        }
        if (!any) {
            // Some writers leave the logical screen empty; the first frame then defines it.
            long long screenWidth = file->SWidth;
            long long screenHeight = file->SHeight;
            // A frame at left 2 with width 10 gives a screen 12 pixels wide, so the frame fits at
            // its offset.
            if (screenWidth <= 0 || screenHeight <= 0) {
                screenWidth = static_cast<long long>(frame.Left) + frame.Width;
                screenHeight = static_cast<long long>(frame.Top) + frame.Height;
            }
            if (!CheckSize(screenWidth, screenHeight, error)) {
                return false;
            }
            screen.width = static_cast<int>(screenWidth);
            screen.height = static_cast<int>(screenHeight);
            screen.pixels.assign(static_cast<std::size_t>(screenWidth) * static_cast<std::size_t>(screenHeight), Color32{});
        }
        // A frame's own colour table takes precedence over the table shared by the file.
        const ColorMapObject* colors = frame.ColorMap != nullptr ? frame.ColorMap : file->SColorMap;
        if (colors == nullptr || colors->Colors == nullptr) {
            error = "GIF image has no colour table";
            return false;
        }
        // The whole frame is decoded into indices before anything is drawn, so a frame that breaks
        // off halfway does not reach the screen.
        std::vector<GifPixelType> indices(static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height));
        const std::size_t frameWidth = static_cast<std::size_t>(frame.Width);
        if (frame.Interlace) {
            // Interlaced rows arrive in four passes. For a height of 10 the order is 0 8, then 4,
            // then 2 6, then 1 3 5 7 9. Each line goes straight to its final row, so the drawing
            // code needs no special case.
            static constexpr int offsets[] = {0, 4, 2, 1};
            static constexpr int steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int row = offsets[pass]; row < frame.Height; row += steps[pass]) {
                    if (DGifGetLine(file, indices.data() + static_cast<std::size_t>(row) * frameWidth, frame.Width) ==
                        GIF_ERROR) {
                        return corrupt();
                    }
                }
            }
        } else {
            for (int row = 0; row < frame.Height; ++row) {
                if (DGifGetLine(file, indices.data() + static_cast<std::size_t>(row) * frameWidth, frame.Width) ==
                    GIF_ERROR) {
                    return corrupt();
                }
            }
        }
        const long long screenWidth = screen.width, screenHeight = screen.height;
        std::vector<Color32> previous;
        // The snapshot must be taken before the frame is drawn, and is made only when this frame
        // asks for it, since it costs a full copy of the screen.
        if (disposal == GifDisposal::Previous) {
            previous = screen.pixels;
        }
        // Visits the part of the frame that lies on the screen, clipping at the right and bottom
        // edges. The index passed on counts in the unclipped frame, so it matches the decoded
        // indices. On a screen 50 high, frame row 0 at top 10 maps to storage row 39.
        auto each = [&](const std::function<void(Color32& texel, std::size_t index)>& visit) {
            for (int row = 0; row < frame.Height; ++row) {
                const long long y = static_cast<long long>(frame.Top) + row;
                if (y >= screenHeight) {
                    break;
                }
                // Bottom-up storage: the screen's top row is the last one.
                Color32* target = screen.pixels.data() + static_cast<std::size_t>(screenHeight - 1 - y) *
                                                             static_cast<std::size_t>(screenWidth);
                for (int column = 0; column < frame.Width; ++column) {
                    const long long x = static_cast<long long>(frame.Left) + column;
                    if (x >= screenWidth) {
                        break;
                    }
                    visit(target[x], static_cast<std::size_t>(row) * frameWidth + static_cast<std::size_t>(column));
                }
            }
        };
        each([&](Color32& texel, std::size_t at) {
            const int index = indices[at];
            // Skipped pixels keep what earlier frames left there. Without a transparent colour the
            // value is -1, which no index equals. Indices beyond the colour table are skipped too,
            // which keeps the lookup in range.
            if (index == transparent || index >= colors->ColorCount) {
                return;
            }
            const GifColorType& c = colors->Colors[index];
            texel = Color32{c.Red, c.Green, c.Blue, 255};
        });
        any = true;
        // Stopping early counts as success, and anything after this frame is not read or checked.
        if (!frameDone(screen, delay)) {
            return true;
        }
        // Runs after the callback, which must see the frame before it is disposed of. Background
        // clears only the frame's own area, to a default Color32 and not to the file's background
        // colour; Previous restores the entire screen.
        if (disposal == GifDisposal::Background) {
            each([](Color32& texel, std::size_t) { texel = Color32{}; });
        } else if (disposal == GifDisposal::Previous) {
            screen.pixels = std::move(previous);
        }
        // A control extension applies to one image only, so a following frame without one starts
        // from the defaults.
        transparent = NO_TRANSPARENT_COLOR;
        delay = 0;
        disposal = GifDisposal::None;
    }
}

}  // namespace

bool ImageCodec::DecodeGif(std::span<const std::uint8_t> bytes, Image& out, std::string& error) {
    out = {};
    // Returning false from the callback stops after the first frame, so a file damaged later on
    // still yields its first picture.
    return ReadGif(bytes, error, [&](const Image& screen, int) {
        out = screen;
        return false;
    });
}

bool ImageCodec::DecodeGifFrames(std::span<const std::uint8_t> bytes, std::vector<GifFrame>& out, std::string& error) {
    out.clear();
    std::int64_t total = 0;
    bool tooLarge = false;
    const bool ok = ReadGif(bytes, error, [&](const Image& screen, int delay) {
        // Each stored frame is a full copy of the screen, so a 1000x1000 animation adds 1000000
        // pixels per frame however small the changed area is. The check comes before the copy is
        // made.
        total += static_cast<std::int64_t>(screen.width) * screen.height;
        if (total > Texture::maxPixels) {
            tooLarge = true;
            return false;
        }
        // GIF delays are in hundredths of a second: a delay of 10 becomes 0.1.
        out.push_back({screen, static_cast<float>(delay) / 100.0f});
        return true;
    });
    // Needs its own flag because ReadGif reports true when the callback stops it.
    if (tooLarge) {
        out.clear();
        error = "GIF animation has more than " + std::to_string(Texture::maxPixels) + " pixels in all";
        return false;
    }
    if (!ok) {
        // Frames gathered before the damage are dropped, so the caller gets the whole animation or
        // nothing.
        out.clear();
    }
    return ok;
}

std::vector<std::uint8_t> ImageCodec::EncodePng(const Image& image, std::string& error) {
    // The size is checked first, so the product is computed from positive, bounded values. The
    // pixel count must match exactly because libpng reads width times height pixels from the
    // buffer without knowing its length.
    if (!CheckSize(image.width, image.height, error) ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        if (error.empty()) {
            error = "pixel count does not match the size";
        }
        return {};
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // Negative because storage begins with the bottom row: a width of 3 gives -12, and libpng then
    // starts at the last stored row, which is the top of the picture.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(png));
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the number of bytes needed, which sizes the vector
    // for the second call.
    if (png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), stride, nullptr) == 0) {
        error = std::string("cannot encode PNG (") + png.message + ")";
        png_image_free(&png);
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    if (png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), stride, nullptr) == 0) {
        error = std::string("cannot encode PNG (") + png.message + ")";
        png_image_free(&png);
        return {};
    }
    // The second call sets size to the bytes actually written, and the vector is cut to match.
    bytes.resize(size);
    png_image_free(&png);
    return bytes;
}

}  // namespace Engine
