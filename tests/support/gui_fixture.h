#pragma once
// A GoogleTest fixture that brings the real window up for each test and
// records every text the screens draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_loop.h"
#include "tests/support/gui_harness.h"
#include "ui/draw_helpers.h"

class GuiTest : public testing::Test {
protected:
    App app;
    std::vector<ShownText> texts;  // what the last frame drew

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(startGui(app, error)) << error;
        shownTexts = &texts;
    }
    void TearDown() override {
        shownTexts = nullptr;
        if (app.window) shutDown(app);
    }

    // Renders one frame, keeping only that frame's texts.
    Screenshot frame(int width = 0, int height = 0) {
        texts.clear();
        return renderFrame(app, width, height);
    }
    // The first text drawn this frame that equals `s`, or null.
    const ShownText* shown(const std::string& s) const {
        for (const ShownText& t : texts)
            if (t.text == s) return &t;
        return nullptr;
    }
};
