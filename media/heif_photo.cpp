// media/heif_photo: HEIC, HEIF and AVIF photos through libheif (Debian's 1.15
// decodes HEVC through libde265 and AV1 through dav1d or libaom). Only the
// primary picture is read: a grid of tiles comes back whole, and thumbnails,
// depth maps and other auxiliary pictures are left alone. libheif applies the
// file's rotation, mirror and crop (irot, imir, clap) while decoding, which is
// what makes the picture upright; the EXIF orientation a HEIC may also carry
// only repeats them and is not applied again. Decoding is strict: a file with
// missing or broken data is refused, not shown in part.
#include <cstring>
#include <memory>
#include <new>

#include <libheif/heif.h>

#include "base/sentences.h"
#include "media/nclx_colour.h"
#include "media/photo_decoders.h"

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

// AVIF files say so in their main brand; everything else here is HEVC.
const char* cantDecode(const uint8_t* data, size_t size) {
    return size >= 12 && std::memcmp(data + 8, "avif", 4) == 0 ? kAvifCantBeDecoded : kHeicCantBeDecoded;
}

// The sentence for a libheif error; memory runs out as an exception.
bool refuse(const heif_error& error, const uint8_t* data, size_t size, Failure& failure) {
    if (error.code == heif_error_Memory_allocation_error && error.subcode == heif_suberror_Security_limit_exceeded) {
        fail(failure, kPhotoTooLarge, "heif_decode_image", error.subcode);
        return false;
    }
    if (error.code == heif_error_Memory_allocation_error) throw std::bad_alloc();
    fail(failure, cantDecode(data, size), "heif_decode_image", error.code);
    return false;
}

ColourCodes codesOf(const heif_color_profile_nclx& n) {
    ColourCodes codes;
    codes.primaries = int(n.color_primaries);
    codes.transfer = int(n.transfer_characteristics);
    const float xy[8] = {n.color_primary_red_x,  n.color_primary_red_y,  n.color_primary_green_x, n.color_primary_green_y,
                         n.color_primary_blue_x, n.color_primary_blue_y, n.color_primary_white_x, n.color_primary_white_y};
    std::memcpy(codes.red, xy, sizeof codes.red);
    std::memcpy(codes.green, xy + 2, sizeof codes.green);
    std::memcpy(codes.blue, xy + 4, sizeof codes.blue);
    std::memcpy(codes.white, xy + 6, sizeof codes.white);
    return codes;
}

// An ICC profile in the file is carried as it is; a description by code
// points becomes its equivalent. One kept in the coded picture itself counts
// when the file has none of its own.
void readColour(const heif_image_handle* handle, const heif_image* image, RgbImage& picture, PhotoColour& colour) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        colour.icc.resize(heif_image_handle_get_raw_color_profile_size(handle));
        if (heif_image_handle_get_raw_color_profile(handle, colour.icc.data()).code != heif_error_Ok) colour.icc.clear();
        return;
    }
    // libheif may hand back a description along with an error (a code it does
    // not know): it is freed either way, and not used.
    heif_color_profile_nclx* nclx = nullptr;
    heif_error error = heif_image_handle_get_nclx_color_profile(handle, &nclx);
    std::unique_ptr<heif_color_profile_nclx, NclxFree> owned(nclx);
    if (error.code != heif_error_Ok) {
        nclx = nullptr;
        error = heif_image_get_nclx_color_profile(image, &nclx);
        owned.reset(nclx);
    }
    if (error.code == heif_error_Ok && nclx) carryColourCodes(codesOf(*nclx), picture, colour);
}

}  // namespace

bool decodeHeif(const uint8_t* data, size_t size, RgbImage& out, PhotoColour& colour, Failure& failure) {
    out = RgbImage{};
    colour = PhotoColour{};
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) throw std::bad_alloc();
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
    if (error.code != heif_error_Ok) return refuse(error, data, size, failure);
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    if (error.code != heif_error_Ok) return refuse(error, data, size, failure);
    std::unique_ptr<heif_image_handle, HandleFree> handle(primary);

    // The size after rotation and crop, known before anything is decoded.
    if (photoTooLarge(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary))) {
        fail(failure, kPhotoTooLarge);
        return false;
    }
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) throw std::bad_alloc();
    options->convert_hdr_to_8bit = 1;
    options->strict_decoding = 1;
    heif_image* decoded = nullptr;
    error = heif_decode_image(primary, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get());
    if (error.code != heif_error_Ok) return refuse(error, data, size, failure);
    std::unique_ptr<heif_image, ImageFree> image(decoded);

    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!plane || photoTooLarge(width, height) || stride < width * 4) {
        fail(failure, cantDecode(data, size), "heif_image_get_plane_readonly");
        return false;
    }
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.pixels.data() + size_t(y) * size_t(width) * 4, plane + size_t(y) * size_t(stride), size_t(width) * 4);
    readColour(primary, decoded, out, colour);
    return true;
}
