// media/picture_conversion: row copies for the layouts that are NV12 already or
// only need U and V interleaved, rounded narrowing for 10-bit 4:2:0, libswscale for the rest.
#include "media/picture_conversion.h"

#include <algorithm>
#include <memory>
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "base/sentences.h"

PictureConverter::~PictureConverter() {
    sws_freeContext(context);
}

static void copyRows(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int width, int rows) {
    for (int r = 0; r < rows; r++)
        std::copy_n(from + ptrdiff_t(r) * fromStride, width, to + ptrdiff_t(r) * toStride);
}

// One row of U and one of V into U,V pairs. The planes never overlap, which lets the
// compiler use whole vectors.
static void interleave(const uint8_t* __restrict u, const uint8_t* __restrict v, uint8_t* __restrict out, int n) {
    for (int c = 0; c < n; c++) {
        out[2 * c] = u[c];
        out[2 * c + 1] = v[c];
    }
}

// 10-bit samples to 8 bits, rounded: what a phone's HDR video needs for the scan and
// the preview, at a fraction of a converter's time on a 4K frame.
static inline uint8_t narrowed(uint16_t v) { return uint8_t(std::min((v + 2) >> 2, 255)); }

static void narrowRow(const uint16_t* __restrict from, uint8_t* __restrict to, int n) {
    for (int c = 0; c < n; c++) to[c] = narrowed(from[c]);
}

static void narrowInterleave(const uint16_t* __restrict u, const uint16_t* __restrict v, uint8_t* __restrict out,
                             int n) {
    for (int c = 0; c < n; c++) {
        out[2 * c] = narrowed(u[c]);
        out[2 * c + 1] = narrowed(v[c]);
    }
}

static const uint16_t* row16(const AVFrame* f, int plane, int r) {
    return reinterpret_cast<const uint16_t*>(f->data[plane] + ptrdiff_t(r) * f->linesize[plane]);
}

static bool cantConvert(Failure& failure, const char* call, int code) {
    fail(failure, kFrameCouldntBeDecoded, call, code);
    return false;
}

// Any other layout through libswscale, at the same size. YUV keeps its range and
// matrix (only the layout changes); RGB becomes BT.709 video-range YUV, as the
// reader describes such a video.
static bool scale(PictureConverter& converter, const AVFrame* f, AVPixelFormat to, Yuv& into, Failure& failure) {
    const int width = into.width, height = into.height;
    AVPixelFormat from = AVPixelFormat(f->format);
    bool full = f->color_range == AVCOL_RANGE_JPEG;
    switch (from) {  // the old full-range names: same layout, range passed below
    case AV_PIX_FMT_YUVJ420P: from = AV_PIX_FMT_YUV420P, full = true; break;
    case AV_PIX_FMT_YUVJ422P: from = AV_PIX_FMT_YUV422P, full = true; break;
    case AV_PIX_FMT_YUVJ444P: from = AV_PIX_FMT_YUV444P, full = true; break;
    case AV_PIX_FMT_YUVJ440P: from = AV_PIX_FMT_YUV440P, full = true; break;
    default: break;
    }
    converter.context = sws_getCachedContext(converter.context, width, height, from, width, height, to,
                                             SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!converter.context) return cantConvert(failure, "sws_getCachedContext", AVERROR(EINVAL));
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(from);
    const bool rgb = d && (d->flags & AV_PIX_FMT_FLAG_RGB);
    const int* same = sws_getCoefficients(SWS_CS_DEFAULT);
    const int* out = rgb ? sws_getCoefficients(SWS_CS_ITU709) : same;
    sws_setColorspaceDetails(converter.context, same, rgb ? 1 : full, out, rgb ? 0 : full, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {into.planes[0].data, into.planes[1].data, into.planes[2].data, nullptr};
    int strides[4] = {into.planes[0].stride, into.planes[1].stride, into.planes[2].stride, 0};
    const int rows = sws_scale(converter.context, f->data, f->linesize, 0, height, planes, strides);
    return rows > 0 || cantConvert(failure, "sws_scale", rows < 0 ? rows : AVERROR_BUG);
}

// A 10-bit planar frame: 10-bit 4:2:0 is copied row by row, the rest converted.
static bool convertDeep(PictureConverter& converter, const AVFrame* f, Yuv& into, Failure& failure) {
    if (f->format == AV_PIX_FMT_YUV420P10) {
        for (int p = 0; p < 3; p++) {
            const YuvPlane& to = into.planes[p];
            copyRows(f->data[p], f->linesize[p], to.data, to.stride, 2 * to.width, to.height);
        }
        return true;
    }
    return scale(converter, f, AV_PIX_FMT_YUV420P10, into, failure);
}

bool convertPicture(PictureConverter& converter, const AVFrame* f, Yuv& into, Failure& failure) {
    const int width = into.width, height = into.height;
    if (!f || width < 2 || height < 2 || f->width < width || f->height < height || !f->data[0])
        return cantConvert(failure, nullptr, 0);
    if (into.bitDepth > 8) return convertDeep(converter, f, into, failure);
    const YuvPlane& y = into.planes[0];
    const YuvPlane& uv = into.planes[1];
    const int cw = width / 2, ch = height / 2;
    switch (f->format) {
    case AV_PIX_FMT_NV12:
        copyRows(f->data[0], f->linesize[0], y.data, y.stride, width, height);
        copyRows(f->data[1], f->linesize[1], uv.data, uv.stride, 2 * cw, ch);
        return true;
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        // The common case: interleaving U and V is cheaper than a converter.
        copyRows(f->data[0], f->linesize[0], y.data, y.stride, width, height);
        for (int r = 0; r < ch; r++)
            interleave(f->data[1] + ptrdiff_t(r) * f->linesize[1], f->data[2] + ptrdiff_t(r) * f->linesize[2],
                       uv.data + ptrdiff_t(r) * uv.stride, cw);
        return true;
    case AV_PIX_FMT_YUV420P10:
        for (int r = 0; r < height; r++) narrowRow(row16(f, 0, r), y.data + ptrdiff_t(r) * y.stride, width);
        for (int r = 0; r < ch; r++)
            narrowInterleave(row16(f, 1, r), row16(f, 2, r), uv.data + ptrdiff_t(r) * uv.stride, cw);
        return true;
    default: break;
    }
    return scale(converter, f, AV_PIX_FMT_NV12, into, failure);
}

bool lendPicture(AVFrame*& f, int32_t width, int32_t height, Yuv& into) {
    if (!f || width < 2 || height < 2 || f->width < width || f->height < height || !f->data[0] || !f->data[1] ||
        !f->data[2] || f->linesize[0] <= 0 || f->linesize[1] <= 0 || f->linesize[2] <= 0)
        return false;
    int32_t depth;
    switch (f->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: depth = 8; break;
    case AV_PIX_FMT_YUV420P10: depth = 10; break;
    default: return false;
    }
    into.storage.clear();
    into.width = width;
    into.height = height;
    into.planar = 1;
    into.bitDepth = depth;
    const int32_t cw = width / 2, ch = height / 2;
    into.planes[0] = {f->data[0], width, height, f->linesize[0], 1};
    into.planes[1] = {f->data[1], cw, ch, f->linesize[1], 1};
    into.planes[2] = {f->data[2], cw, ch, f->linesize[2], 1};
    // A holder without an allocation of its own: the scan takes a frame 60 times a second.
    into.keep = std::unique_ptr<void, void (*)(void*)>(f, [](void* p) {
        AVFrame* frame = static_cast<AVFrame*>(p);
        av_frame_free(&frame);
    });
    f = nullptr;
    return true;
}
