// media/jpeg_entropy: follows a JPEG's markers and Huffman-coded scans block
// by block to see whether its data lasts and its tables hold. Only code lengths and extra-bit counts are
// read; a symbol costs a table look-up, so the walk is a small part of a
// decode. The walk is bounded by the data: every block of a sequential or DC
// scan takes at least one bit, and runs of empty AC blocks are skipped whole.
#include "media/jpeg_entropy.h"

#include <algorithm>
#include <cstring>

#include "media/jpeg_markers.h"

namespace {

constexpr int kFastBits = 9;

// A canonical Huffman table: codes of one length are consecutive numbers.
struct Huffman {
    bool defined = false;
    uint32_t firstCode[17] = {};
    uint32_t codeLimit[18] = {};  // the first 16-bit window above every code of this length
    uint16_t count[17] = {};
    uint16_t firstIndex[17] = {};
    uint8_t symbols[256] = {};
    uint8_t fastLength[1 << kFastBits] = {};  // 0: the code is longer than kFastBits (or none)
    uint8_t fastSymbol[1 << kFastBits] = {};
    // For AC codes whose extra bits fit in the same kFastBits: (run + 1) << 8 | code
    // and extra bits together; 0 for anything else. Sequential scans spend most of
    // their symbols here, one look-up each.
    uint16_t fastAc[1 << kFastBits] = {};
};

// Reads a DHT segment's body; false when its codes do not fit their lengths.
bool buildHuffman(Huffman& h, const uint8_t* counts, const uint8_t* symbols, int total) {
    h = Huffman();
    std::copy(symbols, symbols + total, h.symbols);
    uint32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        h.firstCode[length] = code;
        h.firstIndex[length] = uint16_t(index);
        h.count[length] = counts[length - 1];
        for (int i = 0; i < counts[length - 1]; ++i, ++code, ++index) {
            if (code >= (1u << length)) return false;
            if (length > kFastBits) continue;
            const uint32_t prefix = code << (kFastBits - length);
            const int run = symbols[index] >> 4, extra = symbols[index] & 15;
            for (uint32_t j = 0; j < (1u << (kFastBits - length)); ++j) {
                h.fastLength[prefix + j] = uint8_t(length);
                h.fastSymbol[prefix + j] = symbols[index];
                if (extra && length + extra <= kFastBits) h.fastAc[prefix + j] = uint16_t((run + 1) << 8 | (length + extra));
            }
        }
        h.codeLimit[length] = code << (16 - length);
        code <<= 1;
    }
    h.codeLimit[17] = 0xFFFFFFFF;  // ends the search for a window no code starts
    h.defined = true;
    return true;
}

// The coded bits of one scan, most significant first, with stuffed zero bytes
// removed. At a marker (or the file's end) zero bits stand in for data, as in
// the decoder; reading one of them is the data ending early.
struct Bits {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t buffer = 0;
    int count = 0;    // bits in buffer
    int padding = 0;  // of those, the stand-in zeros at its tail
    bool atMarker = false;
    bool overran = false;

    // At least 57 bits in the buffer: a code and its extra bits take at most 32.
    void fill() {
        // Eight bytes at once while none of them is FF (a stuffed byte or a marker).
        if (!atMarker && end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            word = __builtin_bswap64(word);
            const uint64_t inverse = ~word;
            if (((inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull) == 0) {
                const int n = (64 - count) >> 3;
                buffer |= (word & (~uint64_t(0) << (64 - 8 * n))) >> count;
                count += 8 * n;
                p += n;
                return;
            }
        }
        while (count <= 56) {
            uint32_t byte = 0;
            if (atMarker || p >= end) {
                atMarker = true;
                padding += 8;
            } else if (p[0] != 0xFF) {
                byte = *p++;
            } else if (p + 1 < end && p[1] == 0x00) {
                byte = 0xFF;
                p += 2;
            } else if (p + 1 < end && p[1] == 0xFF) {
                ++p;  // a fill byte before a marker
                continue;
            } else {
                atMarker = true;
                padding += 8;
            }
            buffer |= uint64_t(byte) << (56 - count);
            count += 8;
        }
    }
    uint32_t peek(int n) const { return uint32_t(buffer >> (64 - n)); }
    void skip(int n) {
        buffer = n >= 64 ? 0 : buffer << n;
        count -= n;
        if (count < padding) overran = true;
    }
    // Drops what is left of the interval and steps over the restart marker,
    // if that is what comes next.
    void restart() {
        buffer = 0;
        count = padding = 0;
        while (p + 1 < end && !(p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF)) ++p;
        atMarker = p + 1 >= end || !(p[1] >= 0xD0 && p[1] <= 0xD7);
        if (!atMarker) p += 2;
    }
};

// The next symbol, or -1 for a code the table does not hold. The buffer holds
// at least 32 bits.
int decode(Bits& bits, const Huffman& h) {
    const uint32_t fast = bits.peek(kFastBits);
    if (h.fastLength[fast]) {
        bits.skip(h.fastLength[fast]);
        return h.fastSymbol[fast];
    }
    const uint32_t window = bits.peek(16);
    int length = kFastBits + 1;
    while (window >= h.codeLimit[length]) ++length;
    if (length > 16) return -1;
    bits.skip(length);
    return h.symbols[h.firstIndex[length] + (window >> (16 - length)) - h.firstCode[length]];
}

struct Component {
    int id = 0, h = 1, v = 1;
};

struct Frame {
    bool usable = false;  // a baseline, extended or progressive 8-bit frame of 1, 3 or 4 components was read
    bool progressive = false;
    int width = 0, height = 0, hMax = 1, vMax = 1;
    int count = 0;
    Component components[4];
};

struct ScanComponent {
    const Component* component;
    const Huffman* dc;
    const Huffman* ac;
};

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// One scan's blocks, MCU by MCU, from the byte after its header; false when
// its data or its tables run out before its last block.
bool walkScan(Bits& bits, const Frame& f, const ScanComponent* sc, int ns, int ss, int se, int ah, int restartInterval) {
    enum { Sequential, DcFirst, DcRefine, AcFirst } kind;
    if (!f.progressive)
        kind = Sequential;
    else if (ss == 0)
        kind = ah == 0 ? DcFirst : DcRefine;
    else if (ah == 0)
        kind = AcFirst;
    else
        return true;  // AC refinement: its bit count depends on the coefficients so far
    if (kind == AcFirst && ns != 1) return false;
    for (int i = 0; i < ns; ++i) {
        const bool needsDc = kind == Sequential || kind == DcFirst, needsAc = kind == Sequential || kind == AcFirst;
        if ((needsDc && !sc[i].dc->defined) || (needsAc && !sc[i].ac->defined)) return false;
    }

    // A scan of one component has one block per MCU and covers that component's own size.
    int64_t mcus = 0;
    if (ns == 1) {
        const Component& c = *sc[0].component;
        const int64_t w = (int64_t(f.width) * c.h + f.hMax - 1) / f.hMax, h = (int64_t(f.height) * c.v + f.vMax - 1) / f.vMax;
        mcus = ((w + 7) / 8) * ((h + 7) / 8);
    } else {
        mcus = int64_t((f.width + 8 * f.hMax - 1) / (8 * f.hMax)) * ((f.height + 8 * f.vMax - 1) / (8 * f.vMax));
    }

    int64_t eobRun = 0;
    int64_t mcu = 0;
    while (mcu < mcus) {
        const int64_t intervalEnd = restartInterval ? std::min(mcus, mcu + restartInterval) : mcus;
        for (; mcu < intervalEnd; ++mcu) {
            if (kind == AcFirst && eobRun > 0) {
                const int64_t skipped = std::min(eobRun, intervalEnd - mcu);
                eobRun -= skipped;
                mcu += skipped - 1;
                continue;
            }
            for (int i = 0; i < ns; ++i) {
                const int blocks = ns == 1 ? 1 : sc[i].component->h * sc[i].component->v;
                for (int b = 0; b < blocks; ++b) {
                    if (bits.count < 32) bits.fill();
                    if (kind == DcRefine) {
                        bits.skip(1);
                    } else if (kind == Sequential || kind == DcFirst) {
                        const int t = decode(bits, *sc[i].dc);
                        if (t < 0 || t > 16) return false;
                        bits.skip(t);
                    }
                    if (kind == Sequential || kind == AcFirst) {
                        const Huffman& ac = *sc[i].ac;
                        const int last = kind == Sequential ? 63 : se;
                        for (int k = kind == Sequential ? 1 : ss; k <= last && !bits.overran;) {
                            if (bits.count < 32) bits.fill();
                            const uint16_t fast = ac.fastAc[bits.peek(kFastBits)];
                            if (fast) {
                                bits.skip(fast & 0xFF);
                                k += fast >> 8;
                                continue;
                            }
                            const int rs = decode(bits, ac);
                            if (rs < 0) return false;
                            const int r = rs >> 4, s = rs & 15;
                            if (s == 0) {
                                if (r == 15) {
                                    k += 16;
                                    continue;
                                }
                                if (kind == AcFirst) {
                                    eobRun = (int64_t(1) << r) - 1 + (r ? bits.peek(r) : 0);
                                    bits.skip(r);
                                }
                                break;
                            }
                            bits.skip(s);
                            k += r + 1;
                        }
                    }
                    if (bits.overran) return false;
                }
            }
        }
        if (mcu < mcus) {
            bits.restart();
            eobRun = 0;
        }
    }
    return true;
}

}  // namespace

// Walks the file; true when it reaches the end-of-image marker with every scan
// whole. f and scans say how far it came.
static bool walkJpeg(const uint8_t* d, size_t size, Frame& f, int& scans) {
    if (!startsAsJpegImage(d, size)) return false;
    Huffman dcTables[4], acTables[4];
    int restartInterval = 0;
    size_t pos = 2;
    for (;;) {
        const JpegMark mark = jpegMarkAt(d, size, pos);
        if (mark == JpegMark::Fill) {
            ++pos;
            continue;
        }
        // Before the frame header the decoder skips stray bytes to the next marker; so does this walk.
        if (mark == JpegMark::NotMarker && !f.usable && pos + 1 < size) {
            ++pos;
            continue;
        }
        if (mark == JpegMark::NotMarker) return false;
        const uint8_t marker = d[pos + 1];
        if (marker == 0xD9) return f.usable;
        if (pos + 4 > size) return false;
        const size_t length = jpegSegmentLength(d, pos);
        if (length < 2 || pos + 2 + length > size) return false;
        const uint8_t* s = d + pos + 4;
        const size_t n = length - 2;
        pos += 2 + length;

        if (mark == JpegMark::Frame) {
            if ((marker != 0xC0 && marker != 0xC1 && marker != 0xC2) || f.usable || n < 6 || s[0] != 8) return false;
            f.progressive = marker == 0xC2;
            f.height = int(be16(s + 1));
            f.width = int(be16(s + 3));
            f.count = s[5];
            if (f.width == 0 || f.height == 0 || (f.count != 1 && f.count != 3 && f.count != 4) ||
                n < 6 + 3 * size_t(f.count))
                return false;
            for (int i = 0; i < f.count; ++i) {
                Component& c = f.components[i];
                c.id = s[6 + 3 * i];
                c.h = s[7 + 3 * i] >> 4;
                c.v = s[7 + 3 * i] & 15;
                if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return false;
                f.hMax = std::max(f.hMax, c.h);
                f.vMax = std::max(f.vMax, c.v);
            }
            f.usable = true;
        } else if (marker == 0xC4) {
            for (size_t at = 0; at < n;) {
                if (n - at < 17) return false;
                const int table = s[at] & 15, tableClass = s[at] >> 4;
                if (table > 3 || tableClass > 1) return false;
                int total = 0;
                for (int i = 0; i < 16; ++i) total += s[at + 1 + i];
                if (total > 256 || n - at - 17 < size_t(total)) return false;
                Huffman& h = tableClass == 0 ? dcTables[table] : acTables[table];
                if (!buildHuffman(h, s + at + 1, s + at + 17, total)) return false;
                at += 17 + size_t(total);
            }
        } else if (marker == 0xDD) {
            if (n < 2) return false;
            restartInterval = int(be16(s));
        } else if (marker == 0xDA) {
            if (!f.usable || n < 1) return false;
            const int ns = s[0];
            if (ns < 1 || ns > 4 || n < 4 + 2 * size_t(ns)) return false;
            ScanComponent sc[4];
            for (int i = 0; i < ns; ++i) {
                const int id = s[1 + 2 * i], td = s[2 + 2 * i] >> 4, ta = s[2 + 2 * i] & 15;
                Component* c = nullptr;
                for (int j = 0; j < f.count; ++j)
                    if (f.components[j].id == id) c = &f.components[j];
                if (!c || td > 3 || ta > 3) return false;
                sc[i] = {c, &dcTables[td], &acTables[ta]};
            }
            const int ss = s[1 + 2 * ns], se = s[2 + 2 * ns], ah = s[3 + 2 * ns] >> 4;
            if (ss > 63 || se > 63 || ss > se) return false;
            Bits bits{d + pos, d + size};
            if (!walkScan(bits, f, sc, ns, ss, se, ah, restartInterval)) return false;
            ++scans;
            // On to the next marker that is not a restart.
            const uint8_t* p = bits.p;
            while (p + 1 < d + size && !(p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF && !(p[1] >= 0xD0 && p[1] <= 0xD7)))
                ++p;
            if (p + 1 >= d + size) return false;  // no end marker
            pos = size_t(p - d);
        }
    }
}

JpegCheck checkJpeg(const uint8_t* data, size_t size) {
    Frame f;
    int scans = 0;
    const bool whole = walkJpeg(data, size, f, scans);
    if (!f.usable) return JpegCheck::NoFrame;
    return whole && scans > 0 ? JpegCheck::Whole : JpegCheck::Broken;
}
