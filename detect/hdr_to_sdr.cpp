// detect/hdr_to_sdr: tables built once per transfer (byte to nits, and linear to
// screen code), then per pixel a gamut matrix and one curve on the largest component,
// which keeps hues where a curve on each component would shift them.
#include "detect/hdr_to_sdr.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/yuv.h"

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

struct Tables {
    std::array<float, 256> light{};        // byte to linear (PQ: nits; HLG: scene light 0..1)
    std::array<float, kCodeSteps> curve{};  // peak nits to screen nits, over [0, kSourcePeak]
    std::array<uint8_t, kCodeSteps> code{};  // screen light 0..1 to a BT.1886 byte
};

const Tables& tablesFor(int32_t transfer) {
    static const std::array<Tables, 2> sets = [] {
        std::array<Tables, 2> t{};
        for (int set = 0; set < 2; set++) {
            for (int i = 0; i < 256; i++)
                t[size_t(set)].light[size_t(i)] = float(set == 0 ? pqToNits(i / 255.0) : hlgToScene(i / 255.0));
            for (int i = 0; i < kCodeSteps; i++) {
                const double x = double(i) / (kCodeSteps - 1);
                t[size_t(set)].curve[size_t(i)] = float(eetf(x * kSourcePeak));
                t[size_t(set)].code[size_t(i)] = uint8_t(std::lround(255 * std::pow(x, 1 / 2.4)));
            }
        }
        return t;
    }();
    return sets[transfer == kTransferHlg ? 1 : 0];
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

void mapHdrToSdr(uint8_t* pixels, size_t count, int32_t channels, bool bgr, int32_t transfer) {
    if (!isHdrTransfer(transfer)) return;
    const Tables& t = tablesFor(transfer);
    const bool hlg = transfer == kTransferHlg;
    const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
    const float steps = kCodeSteps - 1;
    for (size_t n = 0; n < count; n++, pixels += channels) {
        float r = t.light[pixels[ri]], g = t.light[pixels[1]], b = t.light[pixels[bi]];
        if (hlg) {
            // The OOTF: display light from scene light, by the scene's luminance.
            const float ys = 0.2627f * r + 0.6780f * g + 0.0593f * b;
            const float gain = ys > 0 ? float(kSourcePeak) * std::pow(ys, 0.2f) : 0;
            r *= gain, g *= gain, b *= gain;
        }
        float r7 = kGamut[0][0] * r + kGamut[0][1] * g + kGamut[0][2] * b;
        float g7 = kGamut[1][0] * r + kGamut[1][1] * g + kGamut[1][2] * b;
        float b7 = kGamut[2][0] * r + kGamut[2][1] * g + kGamut[2][2] * b;
        r7 = std::max(r7, 0.0f), g7 = std::max(g7, 0.0f), b7 = std::max(b7, 0.0f);
        const float peak = std::max({r7, g7, b7});
        float scale = 0;
        if (peak > 0) {
            const float at = std::min(peak / float(kSourcePeak), 1.0f) * steps;
            scale = t.curve[size_t(at)] / peak / float(kScreenPeak);
        }
        auto code = [&](float v) { return t.code[size_t(std::min(v * scale, 1.0f) * steps + 0.5f)]; };
        pixels[ri] = code(r7);
        pixels[1] = code(g7);
        pixels[bi] = code(b7);
    }
}
