// assets/embedded: the start and end symbols the build's object files give each
// embedded file, turned into sizes.
#include "assets/embedded.h"

#define OBSCURIO_EMBEDDED(name, sym)                                   \
    extern "C" const uint8_t sym##_start[];                            \
    extern "C" const uint8_t sym##_end[];                              \
    EmbeddedFile name() { return {sym##_start, size_t(sym##_end - sym##_start)}; }

OBSCURIO_EMBEDDED(embeddedWeights, obscurio_weights)
OBSCURIO_EMBEDDED(embeddedFontRegular, obscurio_font_regular)
OBSCURIO_EMBEDDED(embeddedFontSemiBold, obscurio_font_semibold)
OBSCURIO_EMBEDDED(embeddedLogo, obscurio_logo)
OBSCURIO_EMBEDDED(embeddedCredits, obscurio_credits)
