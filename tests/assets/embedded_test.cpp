/*
 * Checks the files built into the program. The weights must equal the model file on disk byte for
 * byte, while the fonts and logo are checked by size and leading bytes and the credits only for
 * not being empty. Sizes are asserted first, so no comparison reads past the end of a short file.
 */
#include "assets/embedded.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/paths.h"

TEST(Embedded, WeightsAreTheModelFileByteForByte) {
    EmbeddedFile w = embeddedWeights();
    std::ifstream in(sharedPath("model/yunet-weights.f32"), std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(w.size, 212736u);
    ASSERT_EQ(file.size(), w.size);
    EXPECT_EQ(0, std::memcmp(file.data(), w.data, w.size));
    float first;
    // Copied instead of cast, because the embedded bytes need not be aligned for a float.
    std::memcpy(&first, w.data, 4);
    EXPECT_NEAR(first, 0.00122f, 0.00001f);
}

TEST(Embedded, FontsLogoAndCreditsArePresent) {
    for (EmbeddedFile f : {embeddedFontRegular(), embeddedFontSemiBold()}) {
        ASSERT_GT(f.size, 100000u);
        EXPECT_EQ(0, std::memcmp(f.data, "OTTO", 4));
    }
    EmbeddedFile logo = embeddedLogo();
    ASSERT_GT(logo.size, 8u);
    EXPECT_EQ(0, std::memcmp(logo.data, "\x89PNG", 4));
    EXPECT_GT(embeddedCredits().size, 0u);
}
