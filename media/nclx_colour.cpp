// media/nclx_colour: H.273 code points to an ICC profile through Little CMS, or
// to sRGB pixels where no profile says the same thing. A profile is a matrix
// of the primaries (adapted to D50, as ICC wants) and one tone curve; the
// curves below are the exact inverses of the code points' transfer functions
// in ICC's parametric form, so the profile decodes the pixels as the
// description does. PQ and HLG (HDR) and the logarithmic transfers have no
// such form: their pixels are converted, diffuse white (203 cd/m2) at full
// scale and anything brighter clipped.
#include "media/nclx_colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <lcms2.h>

namespace {

// ICC parametric curve type 4: Y = (aX + b)^g for X >= d, else cX.
struct Curve {
    int type = 0;  // 0: no exact form; 1: Y = X^g; 4: as above
    double params[5] = {};
};

Curve exactCurve(int transfer) {
    switch (transfer) {
        case 2:   // unspecified: sRGB
        case 13:  // IEC 61966-2-1 (sRGB)
            return {4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}};
        case 1:   // BT.709
        case 6:   // BT.601
        case 14:  // BT.2020, 10 bits
        case 15:  // BT.2020, 12 bits
            return {4, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081}};
        case 7:  // SMPTE 240M
            return {4, {1 / 0.45, 1 / 1.1115, 0.1115 / 1.1115, 1 / 4.0, 0.0913}};
        case 4: return {1, {2.2}};   // BT.470 System M
        case 5: return {1, {2.8}};   // BT.470 System B, G
        case 8: return {1, {1.0}};   // linear
        default: return {};
    }
}

// Linear light of signal v (0 to 1) for the transfers with no exact curve,
// 1 at diffuse white; negative when the code is one this does not know.
double linearLight(int transfer, double v) {
    switch (transfer) {
        case 16: {  // SMPTE ST 2084 (PQ): absolute, up to 10,000 cd/m2
            const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
            const double p = std::pow(v, 1 / m2);
            return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) * 10000 / 203;
        }
        case 18: {  // ARIB STD-B67 (HLG), shown on a 1,000 cd/m2 display (system gamma 1.2)
            const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
            const double scene = v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
            return 1000 * std::pow(scene, 1.2) / 203;
        }
        case 17: return std::pow(v, 2.6) * 52.37 / 48;  // SMPTE ST 428-1
        case 9: return v <= 0 ? 0 : std::pow(10.0, (v - 1) * 2);    // logarithmic, 100:1
        case 10: return v <= 0 ? 0 : std::pow(10.0, (v - 1) * 2.5);  // logarithmic, 316:1
        case 11:  // IEC 61966-2-4 and BT.1361: BT.709's curve over this range
        case 12: return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
        default: return -1;
    }
}

bool chromaticitiesKnown(const ColourCodes& c) {
    for (float v : {c.red[0], c.red[1], c.green[0], c.green[1], c.blue[0], c.blue[1], c.white[0], c.white[1]})
        if (!(v > 0 && v < 1)) return false;
    return true;
}

// BT.709's primaries (sRGB's) where the code says so, says nothing, or names
// none libheif knows.
ColourCodes withPrimaries(ColourCodes c) {
    if (c.primaries == 1 || c.primaries == 2 || !chromaticitiesKnown(c)) {
        c.primaries = 1;
        const float red[2] = {0.64f, 0.33f}, green[2] = {0.30f, 0.60f}, blue[2] = {0.15f, 0.06f}, white[2] = {0.3127f, 0.3290f};
        std::memcpy(c.red, red, sizeof red);
        std::memcpy(c.green, green, sizeof green);
        std::memcpy(c.blue, blue, sizeof blue);
        std::memcpy(c.white, white, sizeof white);
    }
    return c;
}

const char* primariesName(int code) {
    switch (code) {
        case 1: return "BT.709";
        case 4: return "BT.470 System M";
        case 5: return "BT.470 System B, G";
        case 6: return "BT.601";
        case 7: return "SMPTE 240M";
        case 8: return "Generic film";
        case 9: return "BT.2020";
        case 10: return "CIE XYZ";
        case 11: return "DCI-P3";
        case 12: return "Display P3";
        case 22: return "EBU Tech. 3213-E";
        default: return "H.273 primaries";
    }
}

const char* transferName(int code) {
    switch (code) {
        case 1: return "BT.709";
        case 4: return "gamma 2.2";
        case 5: return "gamma 2.8";
        case 6: return "BT.601";
        case 7: return "SMPTE 240M";
        case 8: return "linear";
        case 14:
        case 15: return "BT.2020";
        default: return "sRGB";
    }
}

struct ProfileClose {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct CurveFree {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};

// An RGB display profile of the codes' primaries with one curve for all three channels.
Profile rgbProfile(const ColourCodes& c, cmsToneCurve* curve) {
    const cmsCIExyY white{c.white[0], c.white[1], 1.0};
    const cmsCIExyYTRIPLE primaries{{c.red[0], c.red[1], 1.0}, {c.green[0], c.green[1], 1.0}, {c.blue[0], c.blue[1], 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

bool setText(void* profile, cmsTagSignature tag, const std::string& text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (!mlu) return false;
    const bool ok = cmsMLUsetASCII(mlu, "en", "US", text.c_str()) && cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

bool sameAsSrgb(const ColourCodes& c) { return c.primaries == 1 && (c.transfer == 2 || c.transfer == 13); }

}  // namespace

std::vector<uint8_t> iccForColourCodes(const ColourCodes& codes) {
    const ColourCodes c = withPrimaries(codes);
    const Curve exact = exactCurve(c.transfer);
    if (exact.type == 0) return {};
    std::unique_ptr<cmsToneCurve, CurveFree> curve(cmsBuildParametricToneCurve(nullptr, exact.type, exact.params));
    if (!curve) throw std::bad_alloc();
    Profile profile = rgbProfile(c, curve.get());
    if (!profile) throw std::bad_alloc();
    const std::string name = c.primaries == 12 && (c.transfer == 13 || c.transfer == 2)
                                 ? "Display P3"
                                 : std::string(primariesName(c.primaries)) + ", " + transferName(c.transfer) + " transfer";
    cmsUInt32Number size = 0;
    if (!setText(profile.get(), cmsSigProfileDescriptionTag, name) ||
        !setText(profile.get(), cmsSigCopyrightTag, "No copyright, use freely") ||
        !cmsSaveProfileToMem(profile.get(), nullptr, &size))
        throw std::bad_alloc();
    std::vector<uint8_t> icc(size);
    if (!cmsSaveProfileToMem(profile.get(), icc.data(), &size) || icc.size() < 128) throw std::bad_alloc();
    // The header's creation time would make every copy's profile different:
    // the same description always gives the same bytes (2000-01-01 00:00:00).
    const uint8_t date[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(icc.data() + 24, date, sizeof date);
    return icc;
}

void carryColourCodes(const ColourCodes& codes, RgbImage& picture, PhotoColour& colour) {
    const ColourCodes c = withPrimaries(codes);
    if (sameAsSrgb(c)) return;
    if (exactCurve(c.transfer).type != 0) {
        colour.icc = iccForColourCodes(c);
        return;
    }
    if (linearLight(c.transfer, 0.5) < 0) {
        // A transfer code no standard defines: read as sRGB, like an unspecified one.
        if (c.primaries == 1) return;
        ColourCodes asSrgb = c;
        asSrgb.transfer = 13;
        colour.icc = iccForColourCodes(asSrgb);
        return;
    }
    // Through a sampled curve to sRGB; 4,096 samples follow these curves far
    // closer than 8-bit output can show.
    std::vector<float> samples(4096);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::clamp(linearLight(c.transfer, double(i) / double(samples.size() - 1)), 0.0, 1.0));
    std::unique_ptr<cmsToneCurve, CurveFree> curve(
        cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(samples.size()), samples.data()));
    if (!curve) throw std::bad_alloc();
    Profile from = rgbProfile(c, curve.get());
    Profile to(cmsCreate_sRGBProfile());
    if (!from || !to) throw std::bad_alloc();
    cmsHTRANSFORM transform = cmsCreateTransform(from.get(), TYPE_RGBA_8, to.get(), TYPE_RGBA_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
    if (!transform) throw std::bad_alloc();
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = picture.pixels.data() + size_t(y) * size_t(picture.width) * 4;
        cmsDoTransform(transform, row, row, cmsUInt32Number(picture.width));
    }
    cmsDeleteTransform(transform);
    colour.convertedToSrgb = true;
}
