// Blur, pixelate and black box on RGBA pictures and single planes: the exact
// arithmetic (against a plain reference written from the formulas), what may
// change and what must not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/blur.h"
#include "effects/box_blur.h"
#include "effects/ellipse.h"
#include "effects/hide_in_picture.h"
#include "effects/pixelate.h"
#include "effects/strength.h"

namespace {

// Runs each effect on repeatable noise and compares the whole picture, byte for byte, with a slow
// reference or with values worked out by hand. A test copies the noise before the effect: one copy
// goes through the reference, one through the code under test, and one stays as the baseline for
// what had to remain unchanged. The references take their span and rim weights from the same
// pixelSpan, ellipseOf and ellipseWeight as the effects, so a mistake there would not show as a
// difference; the weights therefore have tests of their own. Pictures here are tightly packed, and
// a view borrows their bytes, so the Picture must outlive it.
struct Picture {
    int32_t width = 0, height = 0, channels = 4;
    std::vector<uint8_t> bytes;
    // Does no bounds check. It is not const, which is why the tests cast constness away to read
    // from a baseline. The size_t cast makes the offset arithmetic wide before it multiplies.
    uint8_t* at(int32_t x, int32_t y) { return bytes.data() + (size_t(y) * width + x) * channels; }
    PixelView view() { return {bytes.data(), width, height, width * channels, channels}; }
};

// Busy, deterministic content so that every mean and blend is exercised.
Picture makePicture(int32_t w, int32_t h, int32_t channels = 4) {
    Picture p{w, h, channels, std::vector<uint8_t>(size_t(w) * h * channels)};
    uint32_t s = 12345;
    for (auto& b : p.bytes) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The
        // byte comes from bits 16 to 23 because the low bits of such a generator repeat after
        // short periods.
        s = s * 1103515245u + 12345u;
        b = uint8_t(s >> 16);
    }
    return p;
}

// The blur written straight from its description, without sliding sums or row ranges.
void referenceBlur(Picture& pic, const Box& box, int32_t r) {
    const PixelSpan span = pixelSpan(box, pic.width, pic.height);
    // An empty span must leave here: the code below counts on at least one grid cell holding at
    // least one pixel.
    if (span.c0 >= span.c1 || span.r0 >= span.r1) return;
    // With four channels the last is alpha and is left out; planes of one or two channels are
    // blurred whole.
    const int32_t cc = pic.channels == 4 ? 3 : pic.channels;
    // The blur runs on a grid of u x u pixel cells, with L as the box radius in cells. Strength 12
    // gives u = 3 and L = 4; strength 13 also gives u = 3, and 13 / 3 = 4.33 rounds to L = 4;
    // strength 2 gives u = 1 and L = 2.
    const int32_t u = std::max(1, r / 4);
    const int32_t L = std::max(1, int32_t(std::lround(double(r) / u)));
    // Margin of source pixels around the span. Three passes of radius L reach 3 * L cells, 36
    // pixels at strength 12, and the interpolation may use one cell more, hence 39.
    const int32_t g = 3 * r + u;
    const int32_t X0 = std::max(0, span.c0 - g), Y0 = std::max(0, span.r0 - g);
    const int32_t X1 = std::min(span.c1 + g, pic.width), Y1 = std::min(span.r1 + g, pic.height);
    // Rounds up so that a partial last cell is kept. For a span starting at column 97 with
    // strength 20, u is 5, g is 65 and X0 is 32; up to X1 = 160 that makes 26 cells, the last
    // holding just columns 157 to 159.
    const int32_t gw = (X1 - X0 + u - 1) / u, gh = (Y1 - Y0 + u - 1) / u;
    std::vector<int32_t> grid(size_t(gw) * gh * cc);
    auto cell = [&](std::vector<int32_t>& v, int32_t x, int32_t y, int32_t c) -> int32_t& {
        return v[(size_t(y) * gw + x) * cc + c];
    };
    for (int32_t gy = 0; gy < gh; ++gy)
        for (int32_t gx = 0; gx < gw; ++gx)
            for (int32_t c = 0; c < cc; ++c) {
                // n counts the pixels really inside the clipped cell, so a partial cell at the
                // right or bottom is a true mean and not darkened. Adding n / 2 rounds to nearest:
                // a sum of 10 over 4 pixels gives 3.
                int32_t sum = 0, n = 0;
                for (int32_t y = Y0 + gy * u; y < std::min(Y0 + gy * u + u, Y1); ++y)
                    for (int32_t x = X0 + gx * u; x < std::min(X0 + gx * u + u, X1); ++x, ++n) sum += pic.at(x, y)[c];
                cell(grid, gx, gy, c) = (sum + n / 2) / n;
            }
    // Reciprocal of the window length in 24-bit fixed point, rounded down. For L = 4 it is
    // 1864135.
    const int64_t I = (int64_t(1) << 24) / (2 * L + 1);
    // Three passes down the columns, then three along the rows. Each pass rounds to whole values,
    // so another order could differ in the last bit and break the exact comparison.
    for (int pass = 0; pass < 6; ++pass) {
        const bool columns = pass < 3;
        // A pass must read only the previous pass's values, so it writes to a separate grid.
        std::vector<int32_t> next(grid.size());
        for (int32_t gy = 0; gy < gh; ++gy)
            for (int32_t gx = 0; gx < gw; ++gx)
                for (int32_t c = 0; c < cc; ++c) {
                    int64_t sum = 0;
                    for (int32_t k = -L; k <= L; ++k) {
                        // Clamping repeats the edge cell for the part of the window that lies
                        // outside the grid, so the divisor stays 2 * L + 1 everywhere.
                        const int32_t x = columns ? gx : std::clamp(gx + k, 0, gw - 1);
                        const int32_t y = columns ? std::clamp(gy + k, 0, gh - 1) : gy;
                        sum += cell(grid, x, y, c);
                    }
                    // The added half rounds to nearest and also makes up for the reciprocal being
                    // rounded down: nine cells of 255 sum to 2295, and without the half the result
                    // would be 254 instead of 255. The product exceeds 32 bits, hence int64_t.
                    cell(next, gx, gy, c) = int32_t((sum * I + (1 << 23)) >> 24);
                }
        grid.swap(next);
    }
    const Ellipse e = ellipseOf(box);
    for (int32_t y = span.r0; y < span.r1; ++y)
        for (int32_t x = span.c0; x < span.c1; ++x) {
            const int32_t w = ellipseWeight(e, x, y);
            if (w == 0) continue;
            auto axis = [&](int32_t pixel, int32_t origin, int32_t cells, int32_t& i0, int32_t& i1, int32_t& f) {
                // Position measured between cell centres. With origin 1 and u = 3, pixel 2 is the
                // middle of the first cell and gives 0, while pixel 3 gives 0.33 and so f = 85.
                // The clamp gives pixels beyond the outermost centres the edge cell's value
                // instead of extrapolating.
                const double p = std::clamp((pixel - origin + 0.5) / u - 0.5, 0.0, double(cells - 1));
                // Stopping at cells - 2 keeps i1 inside the grid. At the last centre f becomes 256
                // and all the weight goes to i1: pixel 159 with origin 32, u = 5 and 26 cells
                // gives p = 25, so i0 = 24, i1 = 25. A single cell uses index 0 twice with f = 0.
                i0 = std::min(int32_t(p), std::max(0, cells - 2));
                i1 = cells < 2 ? i0 : i0 + 1;
                f = cells < 2 ? 0 : int32_t((p - i0) * 256);
            };
            int32_t ix, ix2, fx, iy, iy2, fy;
            axis(x, X0, gw, ix, ix2, fx);
            axis(y, Y0, gh, iy, iy2, fy);
            for (int32_t c = 0; c < cc; ++c) {
                // The four weights add up to 65536, so 32768 is the half that rounds to nearest,
                // and the total stays well within 32 bits.
                const int32_t t = (cell(grid, ix, iy, c) * (256 - fx) * (256 - fy) + cell(grid, ix2, iy, c) * fx * (256 - fy) +
                                   cell(grid, ix, iy2, c) * (256 - fx) * fy + cell(grid, ix2, iy2, c) * fx * fy + 32768) >>
                                  16;
                uint8_t& v = pic.at(x, y)[c];
                // floor matters when the target is darker: a difference of -1 at weight 170 is
                // -0.66 and steps down by 1, where truncation would give 0. Weight 256 lands
                // exactly on t.
                v = uint8_t(v + int32_t(std::floor((t - v) * w / 256.0)));
            }
        }
}

void referencePixelate(Picture& pic, const Box& box, int32_t s) {
    const PixelSpan span = pixelSpan(box, pic.width, pic.height);
    const int32_t cc = pic.channels == 4 ? 3 : pic.channels;
    const Ellipse e = ellipseOf(box);
    // The loop overwrites pic as it goes, so means must come from an untouched copy; otherwise
    // later pixels of a cell would average values already blended.
    const Picture before = pic;
    for (int32_t y = span.r0; y < span.r1; ++y)
        for (int32_t x = span.c0; x < span.c1; ++x) {
            const int32_t w = ellipseWeight(e, x, y);
            if (w == 0) continue;
            // The cell holding (x, y), anchored at the box's floored corner.
            const int32_t fx = int32_t(std::floor(box.x1)), fy = int32_t(std::floor(box.y1));
            // Cells count from the box's corner even when that is outside the picture. With box.x1
            // = -33 and s = 6, column 0 belongs to the cell starting at -3.
            const int32_t left = fx + int32_t(std::floor(double(x - fx) / s)) * s;
            const int32_t top = fy + int32_t(std::floor(double(y - fy) / s)) * s;
            for (int32_t c = 0; c < cc; ++c) {
                int32_t sum = 0, n = 0;
                // The cell is clipped to the span, so pixels outside it never enter the mean. The
                // pixel (x, y) itself is always included, which keeps n above zero.
                for (int32_t yy = std::max(top, span.r0); yy < std::min(top + s, span.r1); ++yy)
                    for (int32_t xx = std::max(left, span.c0); xx < std::min(left + s, span.c1); ++xx, ++n)
                        sum += const_cast<Picture&>(before).at(xx, yy)[c];
                const int32_t mean = (sum + n / 2) / n;
                uint8_t& v = pic.at(x, y)[c];
                v = uint8_t(v + int32_t(std::floor((mean - v) * w / 256.0)));
            }
        }
}

// Every byte outside the span, and every alpha byte, is as before.
void expectOnlySpanChanged(const Picture& before, const Picture& after, const PixelSpan& span) {
    for (int32_t y = 0; y < before.height; ++y)
        for (int32_t x = 0; x < before.width; ++x)
            for (int32_t c = 0; c < before.channels; ++c) {
                const size_t i = (size_t(y) * before.width + x) * before.channels + c;
                const bool inside = x >= span.c0 && x < span.c1 && y >= span.r0 && y < span.r1;
                if (!inside || (before.channels == 4 && c == 3)) {
                    // A failed ASSERT_EQ returns from this helper alone, so the first difference
                    // is reported once and the calling test carries on.
                    ASSERT_EQ(before.bytes[i], after.bytes[i]) << "x " << x << " y " << y << " channel " << c;
                }
            }
}

}  // namespace

TEST(EffectStrength, FollowsTheBoxSize) {
    struct Case { double m; int32_t blur, cell; };
    // The expected values fit a fifth of m, rounded, but at least 2, and a sixth of m brought down
    // to an even number, but at least 4. So 12.5 gives 2.5 and then 3, and 42 gives 7 and then 6.
    for (const Case& c : {Case{10, 2, 4}, Case{60, 12, 10}, Case{31, 6, 4}, Case{36, 7, 6}, Case{42, 8, 6},
                          Case{12.5, 3, 4}, Case{7, 2, 4}, Case{1, 2, 4}}) {
        EXPECT_EQ(blurStrengthFor(c.m), c.blur) << c.m;
        EXPECT_EQ(pixelCellFor(c.m), c.cell) << c.m;
    }
}

TEST(EllipseWeight, FadesBetweenPointEightFiveAndTheRim) {
    // Centre 9.5, half-axis 10: pixel column 18 has its centre at radius 0.9.
    const Ellipse e = ellipseOf({-0.5f, -0.5f, 19.5f, 19.5f});
    // The fade is linear from 0.85 to 1: (1 - 0.9) / 0.15 * 256 is 170.67, cut to 170.
    EXPECT_EQ(ellipseWeight(e, 18, 9), 170);
    EXPECT_EQ(ellipseWeight(e, 9, 9), 256);
    EXPECT_EQ(ellipseWeight(e, 17, 9), 256);  // radius 0.8
    EXPECT_EQ(ellipseWeight(e, 19, 9), 0);    // radius 1.0
    EXPECT_EQ(ellipseWeight(e, 0, 0), 0);     // corner
}

TEST(EllipseWeight, RowRangesAndRunsAgreeWithThePerPixelWeight) {
    // Boxes centred on a pixel edge or a pixel centre (right halves copied from left
    // ones) and off both, each row asked for whole and cut on either side.
    struct Window { int32_t from, to; };
    for (const Box& box : {Box{0, 0, 10, 10}, Box{3.3f, 1.7f, 40.9f, 20.2f}, Box{-5, -7, 6, 30}, Box{2, 2, 3, 3},
                           Box{-9, 0, 31, 12}, Box{4, 1, 37, 30}}) {
        const Ellipse e = ellipseOf(box);
        for (const Window& win : {Window{-10, 49}, Window{3, 49}, Window{-10, 6}, Window{8, 30}, Window{12, 13}}) {
            for (int32_t y = -10; y < 40; ++y) {
                const EllipseRow row = ellipseRow(e, y);
                // Both window ends are inclusive, so the widest, -10 to 49, fills exactly these 60
                // entries. A wider window needs a larger array.
                int32_t run[60];
                ellipseWeightsOnRow(e, row, win.from, win.to, run);
                for (int32_t x = win.from; x <= win.to; ++x) {
                    const int32_t w = ellipseWeight(e, x, y);
                    // The row ranges are checked in one direction: outside first to last the
                    // weight must be 0, and within the inner range it must be 256. Pixels between
                    // the two may have either value or a partial one.
                    if (!row.touched || x < row.first || x > row.last) {
                        ASSERT_EQ(w, 0) << "x " << x << " y " << y;
                    }
                    if (row.touched && x >= row.innerFirst && x <= row.innerLast) {
                        ASSERT_EQ(w, 256) << "inner, x " << x << " y " << y;
                    }
                    if (row.touched) {
                        ASSERT_EQ(run[x - win.from], w) << "run, x " << x << " y " << y << " from " << win.from;
                    }
                }
            }
        }
    }
}

TEST(BoxBlur, PassesMatchTheWindowSumWithRepeatedEdges) {
    struct Case { int32_t gw, gh, c, radius; };
    // Radii larger than the grid, such as 9 on 4 x 4, push the window past both edges at once. The
    // 1 x 1 grid must return its own value.
    for (const Case& k : {Case{1, 1, 1, 1}, Case{2, 3, 2, 4}, Case{7, 5, 3, 2}, Case{13, 9, 1, 4}, Case{4, 4, 3, 9}}) {
        const Picture src = makePicture(k.gw, k.gh, k.c);
        std::vector<uint8_t> rows(src.bytes.size()), columns(src.bytes.size());
        // One running sum for each value in a grid row, used by both calls in turn.
        std::vector<int32_t> sums(size_t(k.gw) * k.c);
        boxBlurRows(src.bytes.data(), rows.data(), k.gw, k.gh, k.c, k.radius, sums.data());
        boxBlurColumns(src.bytes.data(), columns.data(), k.gw, k.gh, k.c, k.radius, sums.data());
        const int64_t I = (int64_t(1) << 24) / (2 * k.radius + 1);
        for (int32_t y = 0; y < k.gh; ++y)
            for (int32_t x = 0; x < k.gw; ++x)
                for (int32_t c = 0; c < k.c; ++c) {
                    int64_t across = 0, down = 0;
                    for (int32_t d = -k.radius; d <= k.radius; ++d) {
                        across += src.bytes[(size_t(y) * k.gw + std::clamp(x + d, 0, k.gw - 1)) * k.c + c];
                        down += src.bytes[(size_t(std::clamp(y + d, 0, k.gh - 1)) * k.gw + x) * k.c + c];
                    }
                    const size_t i = (size_t(y) * k.gw + x) * k.c + c;
                    ASSERT_EQ(rows[i], (across * I + (1 << 23)) >> 24) << k.gw << "x" << k.gh << " r" << k.radius;
                    ASSERT_EQ(columns[i], (down * I + (1 << 23)) >> 24) << k.gw << "x" << k.gh << " r" << k.radius;
                }
    }
}

TEST(BlurEllipse, MatchesTheReferenceExactly) {
    struct Case { Box box; int32_t strength, channels; };
    // Strength 2 (cell 1), 12 (cell 3), 13 (cell 3, radius 4); boxes inside,
    // cut by every edge (the right and bottom ones where the weights are full, so
    // that the last pixels, past the last cell's centre, show the grid's end), and
    // fractional.
    for (const Case& k : {Case{{20, 15, 30, 25}, 2, 4}, Case{{40, 10, 140, 70}, 12, 4}, Case{{-30, -20, 35, 40}, 13, 4},
                          Case{{120.4f, 50.6f, 190.2f, 96.9f}, 12, 1}, Case{{5, 60, 61, 110}, 7, 2},
                          Case{{0, 0, 160, 100}, 32, 4}, Case{{100, 50, 220, 150}, 12, 1},
                          Case{{97, 41, 221, 161}, 20, 2}}) {
        Picture expected = makePicture(160, 100, k.channels);
        Picture actual = expected;
        const Picture before = expected;
        referenceBlur(expected, k.box, k.strength);
        EffectScratch scratch;
        blurEllipse(actual.view(), k.box, k.strength, scratch);
        ASSERT_EQ(actual.bytes, expected.bytes) << "box at " << k.box.x1 << "," << k.box.y1;
        // Guards against a pass in which neither routine did anything.
        ASSERT_NE(actual.bytes, before.bytes);
        expectOnlySpanChanged(before, actual, pixelSpan(k.box, 160, 100));
    }
}

TEST(PixelateEllipse, MatchesTheReferenceExactly) {
    struct Case { Box box; int32_t cell, channels; };
    for (const Case& k : {Case{{20, 15, 30, 25}, 4, 4}, Case{{40, 10, 140, 70}, 10, 4}, Case{{-33, -21, 35, 40}, 6, 4},
                          Case{{120.4f, 50.6f, 190.2f, 96.9f}, 4, 1}, Case{{5.5f, 60, 61, 110}, 6, 2}}) {
        Picture expected = makePicture(160, 100, k.channels);
        Picture actual = expected;
        const Picture before = expected;
        referencePixelate(expected, k.box, k.cell);
        pixelateEllipse(actual.view(), k.box, k.cell);
        ASSERT_EQ(actual.bytes, expected.bytes) << "box at " << k.box.x1 << "," << k.box.y1;
        expectOnlySpanChanged(before, actual, pixelSpan(k.box, 160, 100));
    }
}

TEST(PixelateEllipse, BlendsTheRimByItsWeight) {
    // One 20 x 20 cell over the whole box: its mean is the target of every pixel.
    Picture pic = makePicture(20, 20, 4);
    const Picture before = pic;
    const Box box{-0.5f, -0.5f, 19.5f, 19.5f};
    const PixelSpan span = pixelSpan(box, 20, 20);
    int32_t sum = 0, n = 0;
    for (int32_t y = span.r0; y < span.r1; ++y)
        for (int32_t x = span.c0; x < span.c1; ++x, ++n) sum += const_cast<Picture&>(before).at(x, y)[0];
    const int32_t mean = (sum + n / 2) / n;
    // Cells start at the box's floored corner, -1, so a cell of 20 would end at column 18 and
    // leave column 19 to a second one. 40 takes in the whole span.
    pixelateEllipse(pic.view(), box, 40);
    const int32_t v = const_cast<Picture&>(before).at(18, 9)[0];
    EXPECT_EQ(pic.at(18, 9)[0], v + int32_t(std::floor((mean - v) * 170 / 256.0)));  // radius 0.9
    EXPECT_EQ(pic.at(9, 9)[0], mean);                                                 // full weight
}

TEST(HideInPicture, CornersStayForBlurAndPixelateAndGoBlackForTheBox) {
    const Box box{10, 10, 50, 40};
    // Effect(7) is none of the three effects named here and is expected to black out the box, so
    // that an unknown value still hides what is in it.
    for (Effect effect : {Effect::Blur, Effect::Pixelate, Effect::BlackBox, Effect(7)}) {
        Picture pic = makePicture(64, 48);
        const Picture before = pic;
        EffectScratch scratch;
        hideInPicture(pic.bytes.data(), 64, 48, 64 * 4, std::span(&box, 1), effect, scratch);
        const bool black = effect != Effect::Blur && effect != Effect::Pixelate;
        // The far corners are 49 and 39 because the box's right and bottom edges are exclusive.
        // All four lie outside the ellipse.
        for (auto [x, y] : {std::pair{10, 10}, {49, 10}, {10, 39}, {49, 39}})
            for (int c = 0; c < 3; ++c) {
                const uint8_t old = const_cast<Picture&>(before).at(x, y)[c];
                EXPECT_EQ(pic.at(x, y)[c], black ? 0 : old) << int(effect) << " corner " << x << "," << y;
            }
        EXPECT_NE(pic.bytes, before.bytes);
        expectOnlySpanChanged(before, pic, {10, 10, 50, 40});
    }
}

TEST(HideInPicture, UsesTheStrengthOfTheClampedBox) {
    // 100 x 60 boxes: blur strength 12 and pixel cell 10; the same as calling the routines directly.
    const Box box{30, 20, 130, 80};
    // The smaller side, 60, is the m that EffectStrength maps to 12 and 10.
    for (Effect effect : {Effect::Blur, Effect::Pixelate}) {
        Picture viaPicture = makePicture(200, 120);
        Picture direct = viaPicture;
        EffectScratch scratch;
        hideInPicture(viaPicture.bytes.data(), 200, 120, 800, std::span(&box, 1), effect, scratch);
        if (effect == Effect::Blur) {
            blurEllipse(direct.view(), box, 12, scratch);
        } else {
            pixelateEllipse(direct.view(), box, 10);
        }
        EXPECT_EQ(viaPicture.bytes, direct.bytes) << int(effect);
    }
}

TEST(HideInPicture, BoxesOutsideOrThinChangeNothingAndHalfOutsideOnlyInside) {
    // In order: narrower than a pixel, lower than a pixel, corners reversed, wholly to the left,
    // wholly past the bottom right corner, and a coordinate that is not a number.
    const std::vector<Box> nothing = {{10, 10, 10.9f, 30}, {10, 10, 30, 10.5f}, {30, 30, 10, 10},
                                      {-80, 5, -20, 30},   {70, 60, 140, 90},    {NAN, 0, 20, 20}};
    const std::vector<Box> halfOut = {{-20, -15, 20, 15}, {44, 30, 84, 66}};
    for (Effect effect : {Effect::Blur, Effect::Pixelate, Effect::BlackBox}) {
        Picture pic = makePicture(64, 48);
        const Picture before = pic;
        EffectScratch scratch;
        hideInPicture(pic.bytes.data(), 64, 48, 256, nothing, effect, scratch);
        EXPECT_EQ(pic.bytes, before.bytes) << int(effect);

        hideInPicture(pic.bytes.data(), 64, 48, 256, std::span(&halfOut[0], 1), effect, scratch);
        expectOnlySpanChanged(before, pic, {0, 0, 20, 15});
        EXPECT_NE(pic.bytes, before.bytes);
        // The second box needs its own baseline, since pic already carries the first box's change.
        const Picture afterFirst = pic;
        hideInPicture(pic.bytes.data(), 64, 48, 256, std::span(&halfOut[1], 1), effect, scratch);
        expectOnlySpanChanged(afterFirst, pic, {44, 30, 64, 48});
    }
}

TEST(HideInPicture, LaterBoxesSeeEarlierResults) {
    // The boxes overlap in columns 30 to 49 and rows 20 to 39, where the second must blur the
    // first one's output. The scratch is reused across boxes of different sizes, so leftovers from
    // one must not reach the next.
    const std::vector<Box> boxes = {{10, 10, 50, 40}, {30, 20, 60, 46}};
    Picture together = makePicture(64, 48);
    Picture oneByOne = together;
    EffectScratch scratch;
    hideInPicture(together.bytes.data(), 64, 48, 256, boxes, Effect::Blur, scratch);
    for (const Box& b : boxes) hideInPicture(oneByOne.bytes.data(), 64, 48, 256, std::span(&b, 1), Effect::Blur, scratch);
    EXPECT_EQ(together.bytes, oneByOne.bytes);
}

TEST(HideInPicture, LeavesBytesBeyondEachRowAlone) {
    // A stride wider than the row: the padding is not part of the picture.
    const int32_t w = 40, h = 30, stride = w * 4 + 12;
    std::vector<uint8_t> bytes(size_t(stride) * h, 77);
    const Picture content = makePicture(w, h);
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(content.bytes.begin() + size_t(y) * w * 4, w * 4, bytes.begin() + size_t(y) * stride);
    // Reaches past every side, so the effects work right up to the end of the rows, next to the
    // padding.
    const Box box{-10, -10, 60, 50};
    // The effects run one after another on the same bytes; only the padding is checked, so the
    // picture need not be restored.
    for (Effect effect : {Effect::Blur, Effect::Pixelate, Effect::BlackBox}) {
        EffectScratch scratch;
        hideInPicture(bytes.data(), w, h, stride, std::span(&box, 1), effect, scratch);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t i = w * 4; i < stride; ++i) ASSERT_EQ(bytes[size_t(y) * stride + i], 77);
    }
}
