#pragma once
// assets/embedded: the files compiled into the program at build time (the face
// network's weights, the fonts, the logo, the credits). Read-only bytes that live
// as long as the program; any thread may read them.
#include <cstddef>
#include <cstdint>

struct EmbeddedFile {
    const uint8_t* data;
    size_t size;
};

EmbeddedFile embeddedWeights();       // the face network's float32 weights
EmbeddedFile embeddedFontRegular();   // Inter Regular (OTF)
EmbeddedFile embeddedFontSemiBold();  // Inter SemiBold (OTF)
EmbeddedFile embeddedLogo();          // 128 x 128 PNG
EmbeddedFile embeddedCredits();       // UTF-8 text, not NUL-terminated in size (a NUL follows the data)
