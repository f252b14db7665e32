#pragma once
// A GoogleTest fixture that brings the real window up for each test and
// records every text the screens draw.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_loop.h"
#include "tests/support/gui_harness.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"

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
    // Frames until `done` holds (a scan or save ending, a dialog answering);
    // `texts` is then empty until the next frame.
    bool until(const std::function<bool()>& done, double seconds = 120) {
        return frameUntil(app, [&] {
            texts.clear();
            return done();
        }, seconds);
    }
    // Every file of the open set scanned. The background scan runs at a low
    // priority, so on a busy machine it takes what the others leave.
    bool setSettled() {
        return until([&] {
            if (app.set.scanning >= 0) return false;
            for (const SetEntry& row : app.set.entries)
                if (row.state <= SetState::Scanning) return false;
            return true;
        }, 600);
    }
    // Clicks the middle of the first text drawn this frame that equals `s`.
    bool clickText(const std::string& s) {
        const ShownText* t = shown(s);
        if (!t) return false;
        const float width = (t->semiBold ? semiBoldFont : regularFont)->CalcTextSizeA(t->sizePx, 1e9f, 0, s.c_str()).x;
        click(app, t->pos.x + width / 2, t->pos.y + t->sizePx / 2, [&] { frame(); });
        return true;
    }
    // True when the texts drawn this frame, joined by spaces, contain `s`: a
    // sentence wrapped over several rows still counts.
    bool says(const std::string& s) const {
        std::string all;
        for (const ShownText& t : texts) all += t.text + " ";
        return all.find(s) != std::string::npos;
    }
    // The first text drawn this frame that equals `s`, or null.
    const ShownText* shown(const std::string& s) const {
        for (const ShownText& t : texts)
            if (t.text == s) return &t;
        return nullptr;
    }
};
