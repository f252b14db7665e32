// detect/hdr_to_sdr: tables built once per transfer (byte to light, HLG's gain, the
// curve, and linear to screen code), then per pixel a gamut matrix and one curve on the
// largest component, which keeps hues where a curve on each component would shift them.
#include "detect/hdr_to_sdr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/yuv.h"
#include "base/vector_clones.h"

namespace {

constexpr double kSourcePeak = 1000;  // nits: the HLG reference display, and PQ's usual mastering
constexpr double kScreenPeak = 203;   // nits: HDR reference white (BT.2408), shown as the screen's white
constexpr int kCodeSteps = 4096;

double pqToNits(double e) {
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double p = std::pow(std::clamp(e, 0.0, 1.0), 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

double nitsToPq(double nits) {
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double y = std::pow(std::clamp(nits / 10000, 0.0, 1.0), m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// Scene light 0..1 of an HLG signal (the inverse OETF).
double hlgToScene(double e) {
    const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    e = std::clamp(e, 0.0, 1.0);
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

// BT.2390 EETF from [0, kSourcePeak] to [0, kScreenPeak], in nits.
double eetf(double nits) {
    const double top = nitsToPq(kSourcePeak);
    const double e = nitsToPq(nits) / top;
    const double maxLum = nitsToPq(kScreenPeak) / top;
    const double ks = 1.5 * maxLum - 0.5;
    double out = e;
    if (e > ks) {
        const double t = (std::min(e, 1.0) - ks) / (1 - ks), t2 = t * t, t3 = t2 * t;
        out = (2 * t3 - 3 * t2 + 1) * ks + (t3 - 2 * t2 + t) * (1 - ks) + (-2 * t3 + 3 * t2) * maxLum;
    }
    return pqToNits(out * top);
}

// Light is held as a fraction of kSourcePeak from here on.
struct Tables {
    std::array<float, 256> light{};         // byte to linear (PQ: display light; HLG: scene light 0..1)
    std::array<float, kCodeSteps> curve{};  // peak to screen light 0..1, over [0, 1]
    std::array<uint8_t, kCodeSteps> code{};  // screen light 0..1 to a BT.1886 byte
};

const Tables& tablesFor(int32_t transfer) {
    static const std::array<Tables, 2> sets = [] {
        std::array<Tables, 2> t{};
        for (int set = 0; set < 2; set++) {
            for (int i = 0; i < 256; i++)
                t[size_t(set)].light[size_t(i)] =
                    float(set == 0 ? pqToNits(i / 255.0) / kSourcePeak : hlgToScene(i / 255.0));
            for (int i = 0; i < kCodeSteps; i++) {
                const double x = double(i) / (kCodeSteps - 1);
                t[size_t(set)].curve[size_t(i)] = float(eetf(x * kSourcePeak) / kScreenPeak);
                t[size_t(set)].code[size_t(i)] = uint8_t(std::lround(255 * std::pow(x, 1 / 2.4)));
            }
        }
        return t;
    }();
    return sets[transfer == kTransferHlg ? 1 : 0];
}

// HLG's OOTF gain, scene luminance to the power 0.2, looked up by the float's exponent
// and its top mantissa bits (within 0.02% of the power). Every luminance the light
// table can give lies above 2^-24, where the table starts.
constexpr int kGainMantissaBits = 8, kGainLowestExponent = -24;
constexpr int kGainShift = 23 - kGainMantissaBits;
constexpr uint32_t kGainBase = uint32_t(127 + kGainLowestExponent) << kGainMantissaBits;
constexpr size_t kGainSize = (size_t(-kGainLowestExponent) << kGainMantissaBits) + 1;

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

const std::array<float, kGainSize>& hlgGain() {
    static const std::array<float, kGainSize> table = [] {
        std::array<float, kGainSize> t{};
        for (size_t i = 0; i < kGainSize; i++) {
            // Each entry holds the power at the middle of the floats that share its index.
            const uint32_t bits = uint32_t((i + kGainBase) << kGainShift) | (1u << (kGainShift - 1));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            t[i] = float(std::pow(double(f), 0.2));
        }
        return t;
    }();
    return table;
}

// BT.2020 to BT.709 primaries, linear light.
constexpr float kGamut[3][3] = {{1.6605f, -0.5876f, -0.0728f}, {-0.1246f, 1.1329f, -0.0083f}, {-0.0182f, -0.1006f, 1.1187f}};

}  // namespace

bool isHdrTransfer(int32_t transfer) {
    return transfer == kTransferPq || transfer == kTransferHlg;
}

double grayNits(double signal, int32_t transfer) {
    if (transfer == kTransferHlg) return kSourcePeak * std::pow(hlgToScene(signal), 1.2);
    return pqToNits(signal);
}

// By value, unlike std::max and std::min, so the loops below become vector code.
inline float larger(float a, float b) { return a > b ? a : b; }
inline float smaller(float a, float b) { return a < b ? a : b; }

VECTOR_CLONES
void mapHdrToSdr(uint8_t* pixels, size_t count, int32_t channels, bool bgr, int32_t transfer) {
    if (!isHdrTransfer(transfer)) return;
    const Tables& t = tablesFor(transfer);
    const std::array<float, kGainSize>& gainOf = hlgGain();
    const bool hlg = transfer == kTransferHlg;
    const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
    const float steps = kCodeSteps - 1;
    // Blocks of pixels go through each step in turn: the table lookups one at a time,
    // the arithmetic between them without branches, so it runs on whole vectors.
    constexpr size_t kBlock = 256;
    float r[kBlock], g[kBlock], b[kBlock], f[kBlock];
    int32_t at[kBlock];
    for (size_t done = 0; done < count; done += kBlock) {
        const size_t m = std::min(kBlock, count - done);
        uint8_t* const block = pixels + done * size_t(channels);
        for (size_t i = 0; i < m; i++) {
            const uint8_t* p = block + i * size_t(channels);
            r[i] = t.light[p[ri]], g[i] = t.light[p[1]], b[i] = t.light[p[bi]];
        }
        if (hlg) {
            // The OOTF: display light from scene light, by the scene's luminance. The
            // lowest index also serves a black pixel, whose light stays 0 whatever its gain.
            for (size_t i = 0; i < m; i++) {
                const float ys = 0.2627f * r[i] + 0.6780f * g[i] + 0.0593f * b[i];
                const int32_t index = int32_t(floatBits(ys) >> kGainShift) - int32_t(kGainBase);
                at[i] = index < 0 ? 0 : index > int32_t(kGainSize - 1) ? int32_t(kGainSize - 1) : index;
            }
            for (size_t i = 0; i < m; i++) f[i] = gainOf[size_t(at[i])];
            for (size_t i = 0; i < m; i++) r[i] *= f[i], g[i] *= f[i], b[i] *= f[i];
        }
        for (size_t i = 0; i < m; i++) {
            const float r7 = larger(kGamut[0][0] * r[i] + kGamut[0][1] * g[i] + kGamut[0][2] * b[i], 0.0f);
            const float g7 = larger(kGamut[1][0] * r[i] + kGamut[1][1] * g[i] + kGamut[1][2] * b[i], 0.0f);
            const float b7 = larger(kGamut[2][0] * r[i] + kGamut[2][1] * g[i] + kGamut[2][2] * b[i], 0.0f);
            r[i] = r7, g[i] = g7, b[i] = b7;
            f[i] = larger(r7, larger(g7, b7));
            at[i] = int32_t(smaller(f[i], 1.0f) * steps);
        }
        // The curve brings the largest component down; the others keep their ratios to
        // it. A black pixel's zeros stay zero at any finite scale.
        for (size_t i = 0; i < m; i++) f[i] = t.curve[size_t(at[i])] / larger(f[i], 1e-30f) * steps;
        for (size_t i = 0; i < m; i++) {
            r[i] = smaller(r[i] * f[i], steps) + 0.5f;
            g[i] = smaller(g[i] * f[i], steps) + 0.5f;
            b[i] = smaller(b[i] * f[i], steps) + 0.5f;
        }
        for (size_t i = 0; i < m; i++) {
            uint8_t* p = block + i * size_t(channels);
            p[ri] = t.code[size_t(int32_t(r[i]))];
            p[1] = t.code[size_t(int32_t(g[i]))];
            p[bi] = t.code[size_t(int32_t(b[i]))];
        }
    }
}
