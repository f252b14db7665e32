// The look and the drawing helpers: style values per scale, pill buttons,
// wrapped and shortened text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/gui_fixture.h"
#include "ui/draw_helpers.h"
#include "ui/look.h"

// Written as 0xRRGGBB, the form in which a screenshot's pixels are compared.
static constexpr uint32_t kAccent = 0x2F6FEB, kBackdrop = 0xF5F6F8;

// Applying scale 2 twice must give the same as applying it once. If the second call scaled the
// result of the first, the padding of 12 points would come out as 48 pixels instead of 24.
TEST_F(GuiTest, ApplyLookRebuildsFromDefaultsForEachScale) {
    applyLook(2);
    // This is a copy, whereas twice below refers to the live style and would change with the next
    // applyLook.
    ImGuiStyle once = ImGui::GetStyle();
    applyLook(2);
    const ImGuiStyle& twice = ImGui::GetStyle();
    EXPECT_EQ(twice.FramePadding.x, 24);
    EXPECT_EQ(twice.FramePadding.y, 18);
    EXPECT_EQ(twice.FrameRounding, 18);
    EXPECT_EQ(twice.ScrollbarSize, 20);
    EXPECT_EQ(twice.ItemSpacing.x, 20);
    EXPECT_EQ(twice.FontSizeBase, 16) << "fonts scale through FontScaleDpi, not the base size";
    EXPECT_EQ(twice.FontScaleDpi, 2);
    // With 1 here, Dear ImGui doesn't fade disabled items; they keep the colours they are drawn
    // with.
    EXPECT_EQ(twice.DisabledAlpha, 1);
    EXPECT_EQ(twice.WindowPadding.x, 0);
    // These sizes have no expected number; it is enough that the second call left them as they
    // were.
    for (float ImGuiStyle::*f : {&ImGuiStyle::FrameRounding, &ImGuiStyle::ChildRounding, &ImGuiStyle::PopupRounding,
                                 &ImGuiStyle::ScrollbarRounding, &ImGuiStyle::GrabMinSize, &ImGuiStyle::IndentSpacing})
        EXPECT_EQ(once.*f, twice.*f);
    EXPECT_EQ(0, std::memcmp(once.Colors, twice.Colors, sizeof once.Colors));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(twice.Colors[ImGuiCol_Text]), Ink);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(twice.Colors[ImGuiCol_WindowBg]), Backdrop);

    // Going down from 2 to 1 must also start from the defaults: 12 and 9 are the unscaled values.
    applyLook(1);
    EXPECT_EQ(uiScale, 1);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, 12);
    EXPECT_EQ(ImGui::GetStyle().FrameRounding, 9);
}

// The height is given in points, so 40 becomes 80 pixels. For the corner probe, an 18-pixel corner
// has its centre at (118, 118), about 21 pixels from (103, 103), which is therefore outside; a
// 9-pixel corner centred on (109, 109) would be only 8.5 pixels away and cover it.
TEST_F(GuiTest, APrimaryPillAtScale2Is80PixelsHighWith18PixelCorners) {
    applyLook(2);
    Screenshot s = frameWith(app, [] { pillButton("Open##x", ImVec2(100, 100), 300, PillPrimary, 40); });
    int top = -1, bottom = -1;
    for (int y = 0; y < s.height; ++y) {
        // Rows where this column crosses something else, such as the label, are skipped; only the
        // first and the last accent row count.
        if (s.rgb(250, y) != kAccent) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    // The 2-pixel border straddles the edge by up to a pixel.
    EXPECT_NEAR(top, 100, 1);
    EXPECT_NEAR(bottom - top + 1, 80, 1);
    // (103, 103) lies inside a 9-pixel corner but outside an 18-pixel one.
    EXPECT_EQ(s.rgb(103, 103), kBackdrop);
    // Halfway down the left side, clear of both corners, the fill must reach the edge.
    EXPECT_EQ(s.rgb(101, 140), kAccent);
}

// What one style should do: whether a click is reported, and which cursor shows while the mouse is
// over the pill.
struct PillCase {
    PillStyle style;
    bool clicks;
    ImGuiMouseCursor hoverCursor;
};

TEST_F(GuiTest, PillLabelsStopAtHashesAndDisabledPillsNeverClick) {
    const PillCase cases[] = {
        {PillPrimary, true, ImGuiMouseCursor_Hand},
        {PillSecondary, true, ImGuiMouseCursor_Hand},
        {PillDisabled, false, ImGuiMouseCursor_Arrow},
    };
    for (const PillCase& c : cases) {
        SCOPED_TRACE(int(c.style));
        bool clicked = false;
        ImGuiMouseCursor cursor = -1;
        // The recorded texts are cleared on each pass so that shown() sees the latest frame only.
        // The clicks are collected with |= because a click takes several frames and the button
        // reports it in just one of them.
        auto draw = [&] {
            texts.clear();
            clicked |= pillButton("Cancel##prompt", ImVec2(100, 100), 200, c.style, 40);
            // Dear ImGui resets the cursor at the start of a frame, so it is read right after the
            // pill has set it.
            cursor = ImGui::GetMouseCursor();
        };
        frameWith(app, draw);  // on screen before anyone can click it
        click(app, 150, 120, [&] { frameWith(app, draw); });
        frameWith(app, draw);
        EXPECT_EQ(clicked, c.clicks);
        EXPECT_EQ(cursor, c.hoverCursor);
        ASSERT_NE(shown("Cancel"), nullptr);
        EXPECT_EQ(shown("Cancel##prompt"), nullptr);
        // The mouse leaves the pill so that the next style starts without being hovered.
        moveMouse(app, 600, 600, [&] { frameWith(app, draw); });
    }
}

TEST_F(GuiTest, WrappedTextDropsSpacesAtRowEdgesAndCountsEmptyLines) {
    float rowWidth = 0, height = 0, measured = 0;
    frameWith(app, [&] {
        texts.clear();
        // The row is just wide enough for the first two words plus 2 pixels of slack, so "gamma"
        // must wrap and the three spaces before it fall at the break.
        rowWidth = regularFont->CalcTextSizeA(pt(16), 1e9f, 0, "alpha beta").x;
        measured = wrappedText(false, 10, 20, rowWidth + 2, "alpha beta   gamma", 16, Ink, false);
        EXPECT_TRUE(texts.empty()) << "measuring draws nothing";
        height = wrappedText(true, 10, 20, rowWidth + 2, "alpha beta   gamma", 16, Ink, false);
    });
    EXPECT_EQ(height, measured);
    EXPECT_EQ(height, 2 * lineHeight(16));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "alpha beta");
    EXPECT_EQ(texts[1].text, "gamma");
    EXPECT_EQ(texts[1].pos.y, 20 + lineHeight(16));

    frameWith(app, [&] {
        texts.clear();
        height = wrappedText(true, 0, 0, 500, "one\n\nthree", 16, Ink, true);
    });
    // The empty line adds to the height but draws no text: two texts, three lines, with "three"
    // two line heights down.
    EXPECT_EQ(height, 3 * lineHeight(16));
    ASSERT_EQ(texts.size(), 2u);
    float w = regularFont->CalcTextSizeA(pt(16), 1e9f, 0, "three").x;
    EXPECT_EQ(texts[1].pos.x, std::floor((500 - w) / 2)) << "centred in the width";
    EXPECT_EQ(texts[1].pos.y, 2 * lineHeight(16));
}

TEST_F(GuiTest, FitTextNeverCutsACharacterAndNeverOverflows) {
    const std::string name = "Grüße aus München — 東京の夏休み 2024.mp4";
    // The ellipsis is one character but three bytes in UTF-8, so the prefix is found by taking off
    // its byte length.
    const std::string ellipsis = "\xE2\x80\xA6";
    frameWith(app, [&] {
        float full = regularFont->CalcTextSizeA(pt(15), 1e9f, 0, name.c_str()).x;
        EXPECT_EQ(fitText(name, 15, full, false), name);
        size_t previous = 0;
        for (float width = 0; width < full; width += 3) {
            std::string fit = fitText(name, 15, width, false);
            ASSERT_GE(fit.size(), ellipsis.size());
            ASSERT_EQ(fit.substr(fit.size() - ellipsis.size()), ellipsis) << width;
            std::string prefix = fit.substr(0, fit.size() - ellipsis.size());
            ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << "a prefix of the name";
            // In UTF-8 the bytes that continue a character have the form 10xxxxxx. Cutting "ü" (C3
            // BC) in the middle would leave BC as the next byte, and BC & C0 is 80.
            EXPECT_NE(uint8_t(name[prefix.size()]) & 0xC0, 0x80) << "cut inside a character at width " << width;
            // With no prefix left, the ellipsis is returned even where it is wider than the room,
            // so the width is checked only when some of the name remains.
            if (!prefix.empty()) {
                EXPECT_LE(regularFont->CalcTextSizeA(pt(15), 1e9f, 0, fit.c_str()).x, width);
            }
            EXPECT_GE(prefix.size(), previous) << "more room never shows less";
            previous = prefix.size();
        }
        EXPECT_EQ(fitText(name, 15, 1, false), ellipsis) << "narrower than the ellipsis itself";
        // Empty text fits in no room at all and gets no ellipsis.
        EXPECT_EQ(fitText("", 15, 0, true), "");
    });
}
