// cli/batch/report: per-file results and the batch's summary (main thread).
#include "cli/batch/report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/box.h"
#include "base/file_name.h"
#include "base/progress_text.h"
#include "detect/kernels.h"

using Json = nlohmann::ordered_json;

// Every report is flushed, so a reader of a pipe sees each file as soon as it is done.
// Text that is not UTF-8 (a sentence holding such a name) is written with U+FFFD in
// place of the bytes that are not.
static void printJsonLine(const Json& line) {
    // Indent -1 keeps the object on one line, and a newline inside a string is written escaped, so
    // one printed line is one record.
    std::printf("%s\n", line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    std::fflush(stdout);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
static bool isUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        // Without the cast, a signed char would make bytes from 0x80 up negative, and they would
        // pass the c < 0x80 test as ASCII.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // n is the sequence's length read from its lead byte. It is 0 for a byte that can't lead:
        // a stray continuation byte, C0 or C1 (overlong forms only), or F5 and above.
        const size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        // The length test rejects a sequence cut off by the end of the text, and it keeps the
        // reads of text[i + 1] and text[i + k] below in bounds.
        if (n == 0 || i + n > text.size()) return false;
        const unsigned char second = n > 1 ? static_cast<unsigned char>(text[i + 1]) : 0x80;
        // Four lead bytes narrow the range of the second: after E0 or F0 a low one would be
        // overlong, after ED a high one gives a surrogate, after F4 a high one passes U+10FFFF. ED
        // A0 80, for example, is U+D800 and is refused here.
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F))
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

static std::string base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits, first byte highest; those past the end of the input
        // stay zero.
        uint32_t group = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) group |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        // Of the four digits, one more than the bytes left in the group is real and the rest is
        // padding. With one byte left, bytes.size() is i + 1, so k = 0 and 1 give digits and k = 2
        // and 3 give '='; "M" becomes "TQ==".
        for (size_t k = 0; k < 4; ++k)
            out += i + k <= bytes.size() ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// A file name is data: any bytes. One that is not UTF-8 also goes, exactly, in
// base64 under key + "Base64", so a program reading the line gets the name back.
static void putName(Json& line, const char* key, const std::string& name) {
    // The raw bytes are stored even when they are not UTF-8; they are replaced only on printing,
    // so a reader should prefer the Base64 key when it is there.
    line[key] = name;
    if (!isUtf8(name)) line[std::string(key) + "Base64"] = base64(name);
}

// The track's largest detection.
static Box largestBox(const FaceTrack& track) {
    Box best;
    // Starting below zero lets even a box of zero area be taken. On a tie the earlier box stays,
    // and a track without boxes gives a default Box.
    float bestArea = -1;
    for (const Box& b : track.boxes) {
        const float area = (b.x2 - b.x1) * (b.y2 - b.y1);
        if (area > bestArea) {
            bestArea = area;
            best = b;
        }
    }
    return best;
}

static Json scanJson(const std::string& path, const ScanOutput& out, double seconds) {
    const ScanResult& scan = out.scan;
    // Made an array from the start, so a scan without faces prints [] and not null.
    Json faces = Json::array();
    for (const FaceItem& item : scan.faces) {
        // item.track is an index into scan.tracks, so both must come from the same scan.
        const Box box = largestBox(scan.tracks[size_t(item.track)]);
        // Times are counted in units of 100 ns, so dividing by 1e7 gives seconds: 25000000 becomes
        // 2.5.
        faces.push_back({{"track", item.track},
                         {"first", double(item.firstTime) / 1e7},
                         {"last", double(item.lastTime) / 1e7},
                         {"count", item.count},
                         {"medianHeight", item.medianHeight},
                         {"box", {box.x1, box.y1, box.x2, box.y2}}});
    }
    const ScanStats& s = out.stats;
    Json line;
    // The name goes in before the update because ordered_json prints keys in the order they were
    // added, which puts "file" first on the line.
    putName(line, "file", path);
    line.update(Json{{"kind", scan.isPhoto ? "photo" : "video"},
            {"width", scan.displayWidth},
            {"height", scan.displayHeight},
            {"rotation", scan.rotation},
            {"fps", scan.fps},
            {"frames", scan.frameTimes.size()},
            {"faces", faces},
            {"smallCount", scan.smallCount},
            {"notes", out.videoNotes},
            {"seconds", seconds},
            {"stats",
             {{"framesDecoded", s.framesDecoded},
              {"framesDecodedAgain", s.framesDecodedAgain},
              {"framesSearched", s.framesSearched},
              {"framesSearchedAllSizes", s.framesSearchedAllSizes},
              {"framesSearchedTurned", s.framesSearchedTurned},
              {"detectCpuSeconds", s.detectCpuSeconds},
              {"decodeCpuSeconds", s.decodeCpuSeconds},
              {"linkCpuSeconds", s.linkCpuSeconds},
              {"workers", s.workers},
              {"vectorTarget", kernelTarget()}}}});
    return line;
}

void reportScan(const std::string& path, const ScanOutput& out, double seconds, bool json) {
    // The JSON line carries the path as given, while the text below shows only the file name.
    if (json) return printJsonLine(scanJson(path, out, seconds));
    const ScanResult& scan = out.scan;
    std::printf("%s: %s, %d x %d", fileNameOf(path).c_str(), scan.isPhoto ? "photo" : "video", scan.displayWidth,
                scan.displayHeight);
    if (!scan.isPhoto)
        std::printf(", %s frames at %.3f fps", groupedNumber(int64_t(scan.frameTimes.size())).c_str(), scan.fps);
    std::printf("\n");
    if (!out.videoNotes.empty()) std::printf("%s\n", out.videoNotes.c_str());
    for (const FaceItem& item : scan.faces) {
        if (scan.isPhoto) {
            std::printf("  face %d: %.0f px tall\n", item.track, item.medianHeight);
        } else {
            std::printf("  face %d: %.2f s to %.2f s, %d detections, %.0f px tall\n", item.track,
                        double(item.firstTime) / 1e7, double(item.lastTime) / 1e7, item.count, item.medianHeight);
        }
    }
    std::printf("%zu face%s listed, %d small or brief (always hidden). Scanned in %.1f s.\n", scan.faces.size(),
                scan.faces.size() == 1 ? "" : "s", scan.smallCount, seconds);
    std::fflush(stdout);
}

void reportHide(const std::string& path, const HideResult& r, bool json) {
    if (json) {
        Json line;
        putName(line, "file", path);
        // The output name can be any bytes too, so it may also bring an "outputBase64" key.
        putName(line, "output", r.output);
        line.update(Json{{"kind", r.isPhoto ? "photo" : "video"},
                         {"faces", r.listed},
                         {"hidden", r.hidden},
                         {"kept", r.kept},
                         {"notes", r.notes},
                         {"seconds", r.seconds},
                         {"cpuSeconds", r.cpuSeconds}});
        return printJsonLine(line);
    }
    std::printf("Saved %s: %zu face%s hidden, %zu kept visible.\n", r.output.c_str(), r.hidden,
                r.hidden == 1 ? "" : "s", r.kept);
    if (!r.notes.empty()) std::printf("%s\n", r.notes.c_str());
    std::fflush(stdout);
}

// With json the failure goes to standard output among the results, told apart by its "error" key;
// as text it goes to standard error. "failedCall" is an array of the call and its code, left out
// when call is null.
void reportFailure(const std::string& path, const Failure& failure, bool json) {
    if (json) {
        Json line;
        putName(line, "file", path);
        line["error"] = failure.sentence;
        // The call behind the sentence, for whoever looks into a failed batch.
        if (failure.call) line["failedCall"] = {failure.call, failure.code};
        return printJsonLine(line);
    }
    std::fprintf(stderr, "%s: %s\n", path.c_str(), failure.sentence.c_str());
}

// The summary goes to standard error in every case, so standard output holds only the per-file
// reports.
void reportSummary(size_t files, size_t done, size_t failed, bool stopped) {
    const char* noun = files == 1 ? "file" : "files";
    // Tested first because a stopped batch may have files that neither finished nor failed, so
    // done and failed need not add up to files.
    if (stopped) {
        std::fprintf(stderr, "Stopped: %zu of %zu %s done, %zu failed.\n", done, files, noun, failed);
    } else if (failed == 0) {
        // This prints files and not done, so it relies on the two being equal when nothing failed
        // and the batch was not stopped.
        std::fprintf(stderr, "%zu %s done.\n", files, noun);
    } else {
        std::fprintf(stderr, "%zu %s: %zu done, %zu failed.\n", files, noun, done, failed);
    }
}
