// obscurio-detect: runs the face detector once on a PNG or JPEG picture at its own size
// and prints the raw face records as JSON, so any picture can be checked by hand:
//   {"width": W, "height": H, "records": [[score, x, y, w, h, l0x, l0y, ... l4y], ...]}
// Records come in the detector's output order. Exit status 0, 1 when the picture can't be
// read, 2 on a usage error.
#include <stb_image.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "detect/face_detect.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: obscurio-detect PICTURE\n");
        return 2;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(argv[1], &width, &height, &channels, 3);
    if (!rgb) {
        std::fprintf(stderr, "obscurio-detect: can't read %s as PNG or JPEG\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bgr(size_t(width) * height * 3);
    for (size_t i = 0; i < bgr.size(); i += 3) {
        bgr[i] = rgb[i + 2];
        bgr[i + 1] = rgb[i + 1];
        bgr[i + 2] = rgb[i];
    }
    stbi_image_free(rgb);

    const int* result = faceDetect(threadResultBuffer(), bgr.data(), width, height, width * 3);
    nlohmann::json records = nlohmann::json::array();
    for (int i = 0; i < *result; i++) {
        const FaceRecord r = faceRecordAt(result, i);
        nlohmann::json row = {r.score, r.x, r.y, r.w, r.h};
        for (int16_t v : r.landmarks) row.push_back(v);
        records.push_back(row);
    }
    nlohmann::json out = {{"width", width}, {"height", height}, {"records", records}};
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
