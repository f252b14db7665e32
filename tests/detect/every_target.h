#pragma once
// A fixture that runs a test once for each vector target this CPU runs, with the kernels
// switched to it, and switches back to the best one afterwards.
#include <gtest/gtest.h>

#include <string>

#include "detect/kernels.h"

class EveryTarget : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_TRUE(useKernelTarget(GetParam()));
        ASSERT_EQ(std::string(kernelTarget()), GetParam());
    }
    void TearDown() override { useKernelTarget(""); }
};

inline std::string targetTestName(const testing::TestParamInfo<std::string>& info) { return info.param; }

#define RUN_ON_EVERY_TARGET(Suite) \
    INSTANTIATE_TEST_SUITE_P(Targets, Suite, testing::ValuesIn(kernelTargets()), targetTestName)
