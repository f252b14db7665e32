// detect/frame_to_picture: fixed-point colour tables built once, a whole-factor
// shrink of the planes, then one pass that rotates, scales and converts. Owns only
// per-thread buffers.
#include "detect/frame_to_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "detect/hdr_to_sdr.h"
#include "detect/picture_scale.h"
#include "base/vector_clones.h"

// The frame's matrix in 16.16 fixed point: BT.709 (also for a matrix left
// unspecified), BT.601 or BT.2020, for video and full range.
struct ColourTables {
    int32_t y[256], vToRed[256], uToGreen[256], vToGreen[256], uToBlue[256];
};

static const ColourTables& colourTables(bool fullRange, int32_t matrix) {
    // Red and blue luma weights of each matrix; the BT.709 factors are the rounded
    // ones this program has always used.
    static const std::array<ColourTables, 6> sets = [] {
        const double weights[3][2] = {{0.2126, 0.0722}, {0.299, 0.114}, {0.2627, 0.0593}};
        std::array<ColourTables, 6> t{};
        for (int m = 0; m < 3; m++) {
            const double kr = weights[m][0], kb = weights[m][1], kg = 1 - kr - kb;
            double vr = 2 * (1 - kr), ub = 2 * (1 - kb), ug = -ub * kb / kg, vg = -vr * kr / kg;
            if (m == 0) vr = 1.5748, ug = -0.1873, vg = -0.4681, ub = 1.8556;
            for (int range = 0; range < 2; range++) {
                ColourTables& c = t[size_t(2 * m + range)];
                const double s = range == 0 ? 1.1643835 : 1.0, k = range == 0 ? 1.1383928 : 1.0;
                for (int i = 0; i < 256; i++) {
                    const double v = (i - 128) * k * 65536;
                    c.y[i] = int32_t(std::lround((range == 0 ? i - 16 : i) * s * 65536)) + 32768;
                    c.vToRed[i] = int32_t(std::lround(v * vr));
                    c.uToGreen[i] = int32_t(std::lround(v * ug));
                    c.vToGreen[i] = int32_t(std::lround(v * vg));
                    c.uToBlue[i] = int32_t(std::lround(v * ub));
                }
            }
        }
        return t;
    }();
    // H.273: 5 and 6 are BT.601 (625 and 525 lines), 9 and 10 BT.2020.
    const int m = (matrix == 5 || matrix == 6) ? 1 : (matrix == 9 || matrix == 10) ? 2 : 0;
    return sets[size_t(2 * m + (fullRange ? 1 : 0))];
}

static inline uint8_t toByte(int32_t sum) { return sum < 65536 ? 0 : uint8_t(std::min(sum >> 16, 255)); }

// One axis of a sampling position: the two neighbours and the weight of the second.
struct Tap {
    int32_t i0 = 0, i1 = 0;
    float f = 0;
};

// A plane as sampled: its size and where U and V (or Y) bytes sit.
struct Sampled {
    const uint8_t* data = nullptr;
    int32_t width = 0, height = 0, stride = 0, step = 1;
    int32_t factor = 1;  // frame pixels per plane pixel
};

static inline int32_t sample(const Sampled& p, int32_t offset, const Tap& x, const Tap& y) {
    const uint8_t* r0 = p.data + size_t(y.i0) * size_t(p.stride) + offset;
    const uint8_t* r1 = p.data + size_t(y.i1) * size_t(p.stride) + offset;
    const float p00 = r0[x.i0 * p.step], p10 = r0[x.i1 * p.step];
    const float p01 = r1[x.i0 * p.step], p11 = r1[x.i1 * p.step];
    const float top = p00 + (p10 - p00) * x.f;
    const float bottom = p01 + (p11 - p01) * x.f;
    return int32_t(top + (bottom - top) * y.f + 0.5f);
}

// Taps for the count output indices along one output axis. along(n) is the frame
// coordinate of index n's pixel centre; whole(n) the plane pixel it reads when the
// plane is read pixel for pixel (direct); size is the plane's extent on that axis.
template <class Along, class Whole>
static void makeTaps(std::vector<Tap>& taps, int32_t count, int32_t factor, int32_t size, bool direct, Along along,
                     Whole whole) {
    taps.resize(size_t(count));
    for (int32_t n = 0; n < count; n++) {
        Tap& t = taps[size_t(n)];
        if (direct) {
            t.i0 = t.i1 = std::clamp(whole(n), 0, size - 1);
            t.f = 0;
            continue;
        }
        const float p = std::clamp(along(n) / float(factor) - 0.5f, 0.0f, float(size - 1));
        t.i0 = int32_t(p);
        t.i1 = std::min(t.i0 + 1, size - 1);
        t.f = p - float(t.i0);
    }
}

static inline void writePixel(int32_t Y, int32_t U, int32_t V, const ColourTables& t, int32_t channels, uint8_t* o) {
    const uint8_t red = toByte(Y + t.vToRed[V]);
    const uint8_t green = toByte(Y + t.uToGreen[U] + t.vToGreen[V]);
    const uint8_t blue = toByte(Y + t.uToBlue[U]);
    if (channels == 3) {
        o[0] = blue, o[1] = green, o[2] = red;
    } else {
        o[0] = red, o[1] = green, o[2] = blue, o[3] = 255;
    }
}

// The frame as it is stored, at its own size: each chroma sample's three colour terms
// are looked up once for its two pixels of the row. The same bytes as the general path.
VECTOR_CLONES static void uprightSameSize(const Sampled& y, const Sampled& u, const Sampled& v, int32_t vOffset,
                                          const ColourTables& t, int32_t width, int32_t height, int32_t channels,
                                          uint8_t* out) {
    // V is read at U's positions, as everywhere in this file.
    const int32_t lastColumn = u.width - 1, lastRow = u.height - 1;
    for (int32_t i = 0; i < height; i++) {
        const uint8_t* luma = y.data + size_t(i) * size_t(y.stride);
        const uint8_t* uRow = u.data + size_t(std::min(i / 2, lastRow)) * size_t(u.stride);
        const uint8_t* vRow = v.data + size_t(std::min(i / 2, lastRow)) * size_t(v.stride) + vOffset;
        uint8_t* o = out + size_t(i) * size_t(width) * size_t(channels);
        for (int32_t j = 0; j < width; j += 2) {
            const int32_t U = uRow[size_t(std::min(j / 2, lastColumn)) * size_t(u.step)];
            const int32_t V = vRow[size_t(std::min(j / 2, lastColumn)) * size_t(v.step)];
            const int32_t red = t.vToRed[V], green = t.uToGreen[U] + t.vToGreen[V], blue = t.uToBlue[U];
            const int32_t pair = std::min(2, width - j);
            for (int32_t k = 0; k < pair; k++, o += channels) {
                const int32_t Y = t.y[luma[j + k]];
                const uint8_t r = toByte(Y + red), g = toByte(Y + green), b = toByte(Y + blue);
                if (channels == 3) {
                    o[0] = b, o[1] = g, o[2] = r;
                } else {
                    o[0] = r, o[1] = g, o[2] = b, o[3] = 255;
                }
            }
        }
    }
}

// Both planes shrunk to exactly the output size (a 4K frame's 1920 and 640 pictures):
// every pixel reads its own luma and chroma sample. The same bytes as the general path.
VECTOR_CLONES static void uprightShrunk(const Sampled& y, const Sampled& u, const Sampled& v, int32_t vOffset,
                                        const ColourTables& t, int32_t width, int32_t height, int32_t channels,
                                        uint8_t* out) {
    for (int32_t i = 0; i < height; i++) {
        const uint8_t* luma = y.data + size_t(i) * size_t(y.stride);
        const uint8_t* uRow = u.data + size_t(i) * size_t(u.stride);
        const uint8_t* vRow = v.data + size_t(i) * size_t(v.stride) + vOffset;
        uint8_t* o = out + size_t(i) * size_t(width) * size_t(channels);
        for (int32_t j = 0; j < width; j++, o += channels)
            writePixel(t.y[luma[size_t(j) * size_t(y.step)]], uRow[size_t(j) * size_t(u.step)],
                       vRow[size_t(j) * size_t(v.step)], t, channels, o);
    }
}

void frameToPicture(const Yuv& frame, int32_t rotation, int32_t outWidth, int32_t outHeight, int32_t channels,
                    std::vector<uint8_t>& out) {
    // Every path below writes every byte, so only a picture that cannot be made is cleared.
    out.resize(size_t(std::max(outWidth, 0)) * size_t(std::max(outHeight, 0)) * size_t(std::max(channels, 0)));
    const int32_t w = frame.width, h = frame.height;
    const YuvPlane& luma = frame.planes[0];
    const YuvPlane& chroma = frame.planes[1];
    if (outWidth <= 0 || outHeight <= 0 || w <= 1 || h <= 1 || !luma.data || !chroma.data ||
        (frame.planar && !frame.planes[2].data) || (frame.bitDepth > 8 && !frame.planar) ||
        (channels != 3 && channels != 4)) {
        std::fill(out.begin(), out.end(), 0);
        return;
    }

    const bool sideways = rotation == 90 || rotation == 270;
    const int32_t displayWidth = sideways ? h : w, displayHeight = sideways ? w : h;
    const bool sameSize = outWidth == displayWidth && outHeight == displayHeight;
    const float sx = float(displayWidth) / float(outWidth), sy = float(displayHeight) / float(outHeight);

    Sampled y{luma.data, luma.width, luma.height, luma.stride, luma.step, 1};
    Sampled u{chroma.data, chroma.width, chroma.height, chroma.stride, chroma.step, 2};
    Sampled v = u;
    int32_t vOffset = 0;
    if (frame.planar) {
        const YuvPlane& p = frame.planes[2];
        v = Sampled{p.data, p.width, p.height, p.stride, p.step, 2};
    } else {
        vOffset = 1;  // V is the odd byte of each pair
    }

    // A 10-bit frame is narrowed to 8 bits in the same pass that shrinks it, so only
    // the pixels the picture needs are read, and to the same bytes as narrowing first.
    const bool deep = frame.bitDepth > 8;
    thread_local std::vector<uint8_t> lumaBuffer, uBuffer, vBuffer;
    auto shrink = [deep](Sampled& p, int32_t factor, std::vector<uint8_t>& buffer) {
        const BytePlane s =
            deep ? boxShrinkNarrowed(reinterpret_cast<const uint16_t*>(p.data), p.width, p.height, p.stride, factor,
                                     buffer)
                 : boxShrink(BytePlane{p.data, p.width, p.height, p.stride, p.step}, factor, buffer);
        p = Sampled{s.data, s.width, s.height, s.stride, s.bytes, p.factor * factor};
    };
    int32_t L = 1, K = 1;
    if (!sameSize) {
        const float m = std::min(sx, sy);
        L = std::max(1, std::min({int32_t(m + 0.05f), w, h, y.width, y.height}));
        K = std::max(1, std::min({int32_t(m * 0.5f + 0.05f), w / 2, h / 2, u.width, u.height, v.width, v.height}));
    }
    if (L >= 2 || deep) shrink(y, L, lumaBuffer);
    if (K >= 2 || deep) {
        shrink(u, K, uBuffer);
        if (frame.planar) shrink(v, K, vBuffer);
        else v = u;
    }
    bool lumaDirect = sameSize, chromaDirect = sameSize;
    if (!sameSize) {
        // A plane that covers the frame exactly at the output size is read pixel for pixel.
        auto exact = [&](const Sampled& p) {
            const int32_t pw = sideways ? p.height : p.width, ph = sideways ? p.width : p.height;
            return p.width * p.factor == w && p.height * p.factor == h && pw == outWidth && ph == outHeight;
        };
        lumaDirect = exact(y);
        chromaDirect = exact(u);
    }

    // Output columns walk the frame's x axis at 0 and 180 degrees and its y axis at
    // 90 and 270; output rows walk the other one.
    const float fw = float(w), fh = float(h);
    auto column = [&](int32_t j) {
        const float c = (float(j) + 0.5f) * sx;
        return rotation == 180 ? fw - c : rotation == 90 ? fh - c : c;
    };
    auto row = [&](int32_t i) {
        const float r = (float(i) + 0.5f) * sy;
        return rotation == 180 ? fh - r : rotation == 270 ? fw - r : r;
    };
    // Direct reads: output index n is whole pixel q of the output grid, which is the
    // frame itself (same size: chroma halves it) or exactly the shrunk plane.
    auto direct = [&](int32_t count, bool reversed, int32_t divisor) {
        return [=](int32_t n) { return (reversed ? count - 1 - n : n) / divisor; };
    };
    const bool columnsReversed = rotation == 180 || rotation == 90;
    const bool rowsReversed = rotation == 180 || rotation == 270;
    const int32_t chromaDivisor = sameSize ? u.factor : 1;
    thread_local std::vector<Tap> colY, colC, rowY, rowC;
    makeTaps(colY, outWidth, y.factor, sideways ? y.height : y.width, lumaDirect, column,
             direct(outWidth, columnsReversed, 1));
    makeTaps(rowY, outHeight, y.factor, sideways ? y.width : y.height, lumaDirect, row,
             direct(outHeight, rowsReversed, 1));
    makeTaps(colC, outWidth, u.factor, sideways ? u.height : u.width, chromaDirect, column,
             direct(outWidth, columnsReversed, chromaDivisor));
    makeTaps(rowC, outHeight, u.factor, sideways ? u.width : u.height, chromaDirect, row,
             direct(outHeight, rowsReversed, chromaDivisor));

    const ColourTables& t = colourTables(frame.fullRange != 0, frame.colour.matrix);
    // HDR pictures are brought to an ordinary screen's range once converted.
    struct ToSdr {
        std::vector<uint8_t>& out;
        int32_t channels, transfer;
        ~ToSdr() { mapHdrToSdr(out.data(), out.size() / size_t(channels), channels, channels == 3, transfer); }
    } toSdr{out, channels, frame.colour.transfer};
    if (rotation == 0 && lumaDirect && chromaDirect && u.factor == 2 && outWidth == w) {
        uprightSameSize(y, u, v, vOffset, t, outWidth, outHeight, channels, out.data());
        return;
    }
    if (rotation == 0 && lumaDirect && chromaDirect && !sameSize) {
        uprightShrunk(y, u, v, vOffset, t, outWidth, outHeight, channels, out.data());
        return;
    }
    auto convert = [&](auto lumaTag, auto chromaTag) {
        // Direct reads skip the interpolation they would not change.
        constexpr bool lumaWhole = decltype(lumaTag)::value, chromaWhole = decltype(chromaTag)::value;
        auto at = [](auto whole, const Sampled& p, int32_t offset, const Tap& x, const Tap& y) {
            if constexpr (decltype(whole)::value)
                return int32_t(p.data[size_t(y.i0) * size_t(p.stride) + size_t(offset + x.i0 * p.step)]);
            else
                return sample(p, offset, x, y);
        };
        uint8_t* o = out.data();
        for (int32_t i = 0; i < outHeight; i++) {
            for (int32_t j = 0; j < outWidth; j++, o += channels) {
                const Tap& lx = sideways ? rowY[size_t(i)] : colY[size_t(j)];
                const Tap& ly = sideways ? colY[size_t(j)] : rowY[size_t(i)];
                const Tap& cx = sideways ? rowC[size_t(i)] : colC[size_t(j)];
                const Tap& cy = sideways ? colC[size_t(j)] : rowC[size_t(i)];
                const int32_t Y = t.y[at(std::bool_constant<lumaWhole>{}, y, 0, lx, ly)];
                const int32_t U = at(std::bool_constant<chromaWhole>{}, u, 0, cx, cy);
                const int32_t V = at(std::bool_constant<chromaWhole>{}, v, vOffset, cx, cy);
                writePixel(Y, U, V, t, channels, o);
            }
        }
    };
    // A plane read pixel for pixel reads the same bytes as bilinear sampling at whole
    // positions would, without the arithmetic.
    if (lumaDirect && chromaDirect) convert(std::true_type{}, std::true_type{});
    else if (lumaDirect) convert(std::true_type{}, std::false_type{});
    else convert(std::false_type{}, std::false_type{});
}
