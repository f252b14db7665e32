// The follow job's template tracker (job thread).
#include "track/box_tracker.h"

#include <algorithm>
#include <cmath>

#include "base/box_math.h"

namespace {

// A sample position dropped to a whole pixel and kept inside 0 .. size - 1.
int32_t pixelIndex(double v, int32_t size) {
    // Written as a negation so that NaN ends up at 0 as well. Both limits are tested before the
    // cast, which would be undefined for a value that does not fit.
    if (!(v > 0)) return 0;
    if (v >= size - 1) return size - 1;
    return (int32_t)v;
}

// Sums and sums of squares of a grid, (gx + 1) x (gy + 1) with a zero first row and column.
struct Integrals {
    int32_t stride = 0;
    std::vector<double> sum, squares;
};

void buildIntegrals(const std::vector<float>& grid, int32_t gx, int32_t gy, Integrals& t) {
    t.stride = gx + 1;
    t.sum.assign(size_t(gx + 1) * size_t(gy + 1), 0.0);
    t.squares.assign(t.sum.size(), 0.0);
    for (int32_t r = 0; r < gy; r++) {
        double rowSum = 0, rowSquares = 0;
        for (int32_t c = 0; c < gx; c++) {
            const double v = grid[size_t(r) * size_t(gx) + size_t(c)];
            rowSum += v;
            rowSquares += v * v;
            const size_t at = size_t(r + 1) * size_t(t.stride) + size_t(c + 1);
            // Each entry is the one above it plus the running sum of its own row, so it covers all
            // cells above and to the left.
            t.sum[at] = t.sum[at - size_t(t.stride)] + rowSum;
            t.squares[at] = t.squares[at - size_t(t.stride)] + rowSquares;
        }
    }
}

// Gives the total of a w x h window at (x, y) from four entries, whatever its size. The window
// must lie inside the grid.
double windowTotal(const std::vector<double>& table, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h) {
    const size_t s = size_t(stride);
    return table[size_t(y + h) * s + size_t(x + w)] - table[size_t(y) * s + size_t(x + w)] -
           table[size_t(y + h) * s + size_t(x)] + table[size_t(y) * s + size_t(x)];
}

// The correlation of the template with every window of the search grid, one row
// of offsets at a time. The inner loop runs over offsets so that each window's
// sum is its own accumulator, which the compiler can vectorise as it is.
void correlate(const std::vector<float>& templ, int32_t nx, int32_t ny, const std::vector<float>& grid,
               int32_t gx, int32_t offsets, std::vector<float>& out) {
    // The loops below add into out, so it has to start at zero.
    out.assign(size_t(offsets) * size_t(offsets), 0.0f);
    for (int32_t dy = 0; dy < offsets; dy++) {
        float* row = out.data() + size_t(dy) * size_t(offsets);
        for (int32_t r = 0; r < ny; r++) {
            const float* t = templ.data() + size_t(r) * size_t(nx);
            const float* g = grid.data() + size_t(dy + r) * size_t(gx);
            for (int32_t c = 0; c < nx; c++) {
                const float tc = t[c];
                const float* gc = g + c;
                for (int32_t dx = 0; dx < offsets; dx++) row[dx] += tc * gc[dx];
            }
        }
    }
}

struct Candidate {
    // bias is taken off the score when candidates are compared: a negative one favours the
    // candidate, a positive one holds it back.
    float scaleX, scaleY, bias;
};

// Same size, slightly larger, slightly smaller (less likely: a face held in a
// box tends to be lost by shrinking onto a detail), then wider or taller.
constexpr Candidate kCandidates[] = {
    {1.0f, 1.0f, 0.0f}, {1.02f, 1.02f, -0.003f}, {0.98f, 0.98f, 0.01f}, {1.02f, 1.0f, 0.0f}, {1.0f, 1.02f, 0.0f},
};

}  // namespace

// Fills out with gx x gy cells of cw x ch pixels, each the mean of up to 4 x 4 samples spread
// evenly over it. A cell 2.5 pixels wide gets 3 samples across, at 1/6, 1/2 and 5/6 of its width.
// Positions outside the plane repeat its edge pixels; without a usable plane the cells stay 0.
void sampleGrid(const YuvPlane& plane, float x0, float y0, float cw, float ch, int32_t gx, int32_t gy,
                std::vector<float>& out) {
    out.assign(size_t(std::max(gx, 0)) * size_t(std::max(gy, 0)), 0.0f);
    if (gx <= 0 || gy <= 0 || !plane.data || plane.width <= 0 || plane.height <= 0) return;
    const int32_t kx = std::clamp((int32_t)std::ceil(cw), 1, 4);
    const int32_t ky = std::clamp((int32_t)std::ceil(ch), 1, 4);
    // Sample positions are worked out once per axis; columns already include the step between
    // pixels, so they are byte offsets into a line.
    std::vector<int32_t> columns(size_t(gx) * size_t(kx)), rows(size_t(gy) * size_t(ky));
    for (int32_t c = 0; c < gx; c++)
        for (int32_t a = 0; a < kx; a++)
            columns[size_t(c * kx + a)] =
                pixelIndex(x0 + (c + (a + 0.5) / kx) * (double)cw, plane.width) * plane.step;
    for (int32_t r = 0; r < gy; r++)
        for (int32_t b = 0; b < ky; b++)
            rows[size_t(r * ky + b)] = pixelIndex(y0 + (r + (b + 0.5) / ky) * (double)ch, plane.height);

    const float scale = 1.0f / float(kx * ky);
    for (int32_t r = 0; r < gy; r++) {
        float* cells = out.data() + size_t(r) * size_t(gx);
        for (int32_t b = 0; b < ky; b++) {
            const uint8_t* line = plane.data + (size_t)rows[size_t(r * ky + b)] * (size_t)plane.stride;
            for (int32_t c = 0; c < gx; c++) {
                uint32_t sum = 0;
                const int32_t* at = columns.data() + size_t(c * kx);
                for (int32_t a = 0; a < kx; a++) sum += line[at[a]];
                cells[c] += float(sum);
            }
        }
        for (int32_t c = 0; c < gx; c++) cells[c] *= scale;
    }
}

// Takes the mean off in place and returns the root of the sum of squares, which is 0 for an empty
// or entirely flat grid.
float zeroMean(std::vector<float>& grid) {
    if (grid.empty()) return 0;
    double sum = 0;
    for (float v : grid) sum += v;
    const float mean = float(sum / double(grid.size()));
    double squares = 0;
    for (float& v : grid) {
        v -= mean;
        squares += double(v) * double(v);
    }
    return float(std::sqrt(squares));
}

// Takes the template from the box and resets the motion and both counters. The tracker is already
// filled in when the last test fails, so only the result tells whether it can be used.
bool trackerInit(BoxTracker& t, const YuvPlane& plane, Box box) {
    const float w = boxWidth(box), h = boxHeight(box);
    // The negated comparisons also turn away a box whose size is NaN.
    if (!plane.data || plane.width <= 0 || plane.height <= 0 || !(w >= 4) || !(h >= 4)) return false;
    const float cx = boxCentreX(box), cy = boxCentreY(box);
    if (!(cx >= 0 && cx <= plane.width && cy >= 0 && cy <= plane.height)) return false;

    // The shorter side gets 32 cells and the longer one up to 64. A 64 x 48 box has e = 1.5 and
    // becomes 43 x 32 cells; a 200 x 40 box would need 160 across and is held at 64, with wider
    // cells.
    const float e = std::min(w, h) / 32;
    t.nx = std::clamp((int32_t)std::lround(w / e), 8, 64);
    t.ny = std::clamp((int32_t)std::lround(h / e), 8, 64);
    sampleGrid(plane, box.x1, box.y1, w / t.nx, h / t.ny, t.nx, t.ny, t.templ);
    t.norm = zeroMean(t.templ);
    t.box = box;
    t.velocity[0] = t.velocity[1] = 0;
    t.misses = t.uncertain = 0;
    t.aspect = w / h;
    // Asks for a standard deviation above 2 grey levels, as a flatter template has too little
    // detail to match.
    return t.norm > 2 * std::sqrt(float(t.nx * t.ny));
}

// Moves the box on by its velocity, searches around that place in a few sizes, then either takes
// the best match or coasts on the prediction.
bool trackerStep(BoxTracker& t, const YuvPlane& plane) {
    if (!plane.data || plane.width <= 0 || plane.height <= 0 || t.templ.empty()) return false;
    const Box predicted = moveBox(t.box, t.velocity[0], t.velocity[1]);
    const float px = boxCentreX(predicted), py = boxCentreY(predicted);
    // How far the search reaches to each side, in template cells: 43 x 32 cells give 21, so 43
    // offsets each way.
    const int32_t g = std::max(6, std::max(t.nx, t.ny) / 2);
    const int32_t offsets = 2 * g + 1;
    const int32_t gx = t.nx + 2 * g, gy = t.ny + 2 * g;
    const double cells = double(t.nx) * double(t.ny);

    float bestScore = -2, found = -2;
    Box match;
    std::vector<float> grid, sums;
    Integrals tables;
    for (const Candidate& k : kCandidates) {
        const float wc = boxWidth(t.box) * k.scaleX, hc = boxHeight(t.box) * k.scaleY;
        // Stretching one side is allowed only near the shape the box had at the start; otherwise
        // small steps could add up over many frames.
        if (k.scaleX != k.scaleY) {
            const float shape = (wc / hc) / t.aspect;
            if (!(shape >= 0.8f && shape <= 1.25f)) continue;
        }
        const float cw = wc / t.nx, ch = hc / t.ny;
        // The grid has g extra cells on every side, so offset (g, g) is the predicted place
        // itself.
        const float left = px - wc / 2 - g * cw, top = py - hc / 2 - g * ch;
        sampleGrid(plane, left, top, cw, ch, gx, gy, grid);
        buildIntegrals(grid, gx, gy, tables);
        correlate(t.templ, t.nx, t.ny, grid, gx, offsets, sums);
        for (int32_t dy = 0; dy < offsets; dy++) {
            for (int32_t dx = 0; dx < offsets; dx++) {
                const double sum = windowTotal(tables.sum, tables.stride, dx, dy, t.nx, t.ny);
                // The sum of squared deviations from the window's mean, not divided by the cell
                // count. Nearly flat windows are skipped, which also keeps the division below away
                // from zero.
                const double variance =
                    windowTotal(tables.squares, tables.stride, dx, dy, t.nx, t.ny) - sum * sum / cells;
                if (variance < 1) continue;
                // The template has zero mean, so the window's own mean cancels out of the
                // correlation and need not be subtracted first.
                const float ncc =
                    float(sums[size_t(dy) * size_t(offsets) + size_t(dx)] / (std::sqrt(variance) * t.norm));
                // The bias only ranks candidates, while found keeps the plain correlation for the
                // thresholds below. A smaller box at 0.905 counts as 0.895 and loses to the same
                // size at 0.90.
                if (ncc - k.bias > bestScore) {
                    bestScore = ncc - k.bias;
                    found = ncc;
                    match = Box{left + dx * cw, top + dy * ch, left + dx * cw + wc, top + dy * ch + hc};
                }
            }
        }
    }

    // found is still -2 when every window was flat, so that counts as a miss too. The box coasts
    // and slows by a fifth each time.
    if (found < 0.5f) {
        t.box = predicted;
        t.velocity[0] *= 0.8f;
        t.velocity[1] *= 0.8f;
        t.misses++;
    } else {
        // Without a check the verdict is 0. A verdict of 2 overrules a match below 0.85; any
        // verdict but 0 also keeps the template from learning.
        const int32_t verdict = t.check ? t.check(match) : 0;
        if (verdict == 2 && found < 0.85f) {
            t.box = predicted;
            t.uncertain++;
        } else {
            // The velocity needs the old centre, so it is updated before the box is replaced. From
            // rest, a shift of 10 pixels gives a velocity of 4.
            t.velocity[0] = 0.6f * t.velocity[0] + 0.4f * (boxCentreX(match) - boxCentreX(t.box));
            t.velocity[1] = 0.6f * t.velocity[1] + 0.4f * (boxCentreY(match) - boxCentreY(t.box));
            t.box = match;
            t.misses = t.uncertain = 0;
            if (found >= 0.7f && verdict == 0) {
                // Learn slowly, so the template follows a face that turns
                // without drifting onto whatever passes in front of it.
                sampleGrid(plane, match.x1, match.y1, boxWidth(match) / t.nx, boxHeight(match) / t.ny, t.nx, t.ny,
                           grid);
                const float e = zeroMean(grid);
                if (e > 0) {
                    // Brings the new sample to the template's own strength, so a change in
                    // contrast does not alter its share of one tenth.
                    const float k = t.norm / e;
                    for (size_t i = 0; i < t.templ.size(); i++) t.templ[i] = 0.9f * t.templ[i] + 0.1f * k * grid[i];
                    // Blending changes the length of the template, and the next step divides by
                    // norm, so it is measured again.
                    t.norm = zeroMean(t.templ);
                }
            }
        }
    }
    // The box is already updated when this returns false, which happens at either counter's limit
    // or once the centre has left the picture.
    const float cx = boxCentreX(t.box), cy = boxCentreY(t.box);
    return t.misses < t.maxMisses && t.uncertain < t.maxUncertain && cx >= 0 && cx <= plane.width && cy >= 0 &&
           cy <= plane.height;
}
