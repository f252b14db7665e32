// After a thread's first picture of a size, the network allocates nothing: counted by
// replacing the global allocation functions of this test program.
#include <gtest/gtest.h>

#include <vector>

#include "detect/detection_output.h"
#include "detect/kernels.h"
#include "detect/network.h"
#include "tests/support/allocations.h"

// Gather, network and head decoding: everything of a detection but the candidate lists.
static long allocationsOfOneNetworkPass(DetectorScratch& scratch, const std::vector<unsigned char>& picture,
                                        int width, int height) {
    const long before = allocationCount();
    runNetwork(picture.data(), width, height, width * 3, loadLayers(), scratch, scratch.outputs);
    return allocationCount() - before;
}

TEST(DetectorScratch, SecondPictureOfASizeAllocatesNothingInTheNetwork) {
    std::vector<unsigned char> picture(400 * 300 * 3);
    for (size_t i = 0; i < picture.size(); i++) picture[i] = (unsigned char)(i * 31 % 251);
    DetectorScratch scratch;
    loadLayers();
    EXPECT_GT(allocationsOfOneNetworkPass(scratch, picture, 400, 300), 0);  // the counter counts
    EXPECT_EQ(allocationsOfOneNetworkPass(scratch, picture, 400, 300), 0);
    // Storage never shrinks, so a smaller picture after a larger one allocates nothing either.
    EXPECT_EQ(allocationsOfOneNetworkPass(scratch, picture, 200, 150), 0);
    EXPECT_EQ(allocationsOfOneNetworkPass(scratch, picture, 400, 300), 0);
}
