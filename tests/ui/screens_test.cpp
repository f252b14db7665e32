// The home screen, the error card and the About screen as a user sees them:
// real frames rendered and read back, driven by synthetic input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/navigation.h"
#include "base/sentences.h"
#include "ping/usage_ping.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/paths.h"
#include "ui/about_screen.h"
#include "ui/look.h"

// All as 0xRRGGBB, compared with screenshot pixels for an exact match, so blended edge pixels
// don't count.
static constexpr uint32_t kBackdrop = 0xF5F6F8, kWhite = 0xFFFFFF, kFill = 0xF0F2F5, kScrollGrab = 0xCCD0D7;

// The first and last white pixel on row y: the drop zone's inside.
static bool whiteRun(const Screenshot& s, int y, int& left, int& right) {
    // Both ends stay -1 when the row lies outside the picture or has no white. In between, other
    // colours are allowed: text inside the zone doesn't shorten the result.
    left = right = -1;
    if (y < 0 || y >= s.height) return false;
    for (int x = 0; x < s.width; ++x) {
        if (s.rgb(x, y) != kWhite) continue;
        if (left < 0) left = x;
        right = x;
    }
    return left >= 0;
}

// The first row, down the middle column, that is not window background.
static int firstDrawnRow(const Screenshot& s) {
    for (int y = 0; y < s.height; ++y)
        if (s.rgb(s.width / 2, y) != kBackdrop) return y;
    return -1;
}

// Counts exact matches over the whole picture; the callers use it with generous limits to see that
// a large area was painted.
static int countColour(const Screenshot& s, uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) n += s.rgb(x, y) == rgb;
    return n;
}

// One window size and where the column should then be. The sizes are in pixels, so scale 2 needs a
// window twice as large for the same layout.
struct Column {
    float scale;
    int width, height;
    int x, columnWidth, y;  // expected, pixels
};

// The column is centred: (800 - 620) / 2 gives 90 and (1100 - 620) / 2 gives 240. In the 600-pixel
// window it shrinks and keeps 32 on both sides.
TEST_F(GuiTest, HomeColumnIsPlacedByTheViewport) {
    const Column cases[] = {
        {1, 800, 740, 90, 620, 129},    // wide enough for the full 620
        {1, 600, 740, 32, 536, 129},    // 600 - 64: the column shrinks
        {1, 1100, 3000, 240, 620, 1167}, // very tall: 46 % of the free height
        {1, 1100, 300, 240, 620, 24},    // very short: 24 points from the top
        {2, 1600, 1480, 180, 1240, 257}, // scale 2 doubles every length
    };
    for (const Column& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at scale " << c.scale);
        applyLook(c.scale);
        frame(c.width, c.height);
        Screenshot s = frame(c.width, c.height);
        ASSERT_EQ(s.width, c.width);
        ASSERT_EQ(s.height, c.height);
        // A row through the top of the drop zone, which even a short window shows.
        const ShownText* tagline = shown(kHomeTagline);
        ASSERT_NE(tagline, nullptr);
        int left, right;
        // The row is found from the tagline's place, 80 points below it, so it moves with the
        // column and needs no height of its own in the table.
        ASSERT_TRUE(whiteRun(s, int(tagline->pos.y + 80 * c.scale), left, right));
        EXPECT_NEAR(left, c.x, 2);
        // Both ends may be off by 2 pixels for the border, so the width may be off by 4.
        EXPECT_NEAR(right - left + 1, c.columnWidth, 4);
        EXPECT_NEAR(firstDrawnRow(s), c.y, 1) << "the logo is the column's top";
    }
}

TEST_F(GuiTest, HomeShowsItsTextsAndTheAboutLinkOpensAbout) {
    frame();
    frame();
    for (const char* t : {"Obscurio", kHomeTagline, "Drop a video or photo here",
                          "Open video or photo", kHomePromise})
        EXPECT_NE(shown(t), nullptr) << t;
    const ShownText* about = shown("About");
    ASSERT_NE(about, nullptr);
    int w, h;
    SDL_GetWindowSizeInPixels(app.window, &w, &h);
    // The link's right edge, not its left, keeps 24 pixels from the window's side.
    EXPECT_NEAR(about->pos.x + ImGui::CalcTextSize("About").x, w - 24, 8);

    // Text positions are top left corners; 5 pixels further in both directions lands on the words.
    click(app, about->pos.x + 5, about->pos.y + 5, [&] { frame(); });
    EXPECT_TRUE(app.showAbout);
    frame();
    EXPECT_NE(shown("Privacy policy"), nullptr);
    EXPECT_NE(shown("Build 1"), nullptr);
    EXPECT_NE(shown("Credits"), nullptr);
    bool hostShown = false;
    // The shown host has to follow "://" directly in the website's address. Empty texts are passed
    // over because "://" alone would match whatever was shown.
    for (const ShownText& t : texts)
        hostShown |= !t.text.empty() && std::string(OBSCURIO_WEBSITE).find("://" + t.text) != std::string::npos;
    EXPECT_TRUE(hostShown) << "the website's host names its link";

    const ShownText* back = shown("Back");
    ASSERT_NE(back, nullptr);
    click(app, back->pos.x + 5, back->pos.y + 5, [&] { frame(); });
    EXPECT_FALSE(app.showAbout);

    // Opened by setting the flag this time, so that Escape is tried from a fresh screen.
    app.showAbout = true;
    frame();
    pressKey(app, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, [&] { frame(); });
    EXPECT_FALSE(app.showAbout);
}

TEST_F(GuiTest, WithoutTheLogoTheColumnKeepsItsPlace) {
    frame(800, 740);
    frame(800, 740);
    const ShownText* title = shown("Obscurio");
    ASSERT_NE(title, nullptr);
    // A copy, because the title is looked up again after the next frame.
    ImVec2 withLogo = title->pos;
    SDL_DestroyTexture(app.logoTexture);
    // The destroyed texture must not be drawn or destroyed a second time; null is also what the
    // home screen has to cope with here.
    app.logoTexture = nullptr;
    Screenshot s = frame(800, 740);
    title = shown("Obscurio");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->pos.x, withLogo.x);
    EXPECT_EQ(title->pos.y, withLogo.y);
    // The logo's square is 64 rows high and ends 18 pixels above the title. Column 400 is the
    // middle of the 800-pixel window and would cross it.
    for (int y = int(title->pos.y) - 82; y < int(title->pos.y) - 18; ++y)
        ASSERT_EQ(s.rgb(400, y), kBackdrop) << "the logo's square stays empty, row " << y;
}

TEST_F(GuiTest, FilesDraggedOverHomeLightUpTheDropZoneUnlessBusy) {
    SDL_Event e{};
    e.type = SDL_EVENT_DROP_BEGIN;
    e.drop.windowID = SDL_GetWindowID(app.window);
    SDL_PushEvent(&e);
    pumpEvents(app);
    EXPECT_TRUE(app.dragHover);
    Screenshot s = frame(800, 740);
    EXPECT_NE(shown("Drop to open"), nullptr);
    EXPECT_EQ(shown("Drop a video or photo here"), nullptr);
    EXPECT_GT(countColour(s, 0xEAF1FE), 50000) << "the zone's drag fill";

    // The end of the drag must switch the highlight off even though no file was dropped.
    e.type = SDL_EVENT_DROP_COMPLETE;
    SDL_PushEvent(&e);
    pumpEvents(app);
    EXPECT_FALSE(app.dragHover);

    app.screen = Screen::Saving;  // a drop could not be taken now
    // A position event normally keeps the highlight on while files move over the window; during a
    // save it must not turn it on.
    e.type = SDL_EVENT_DROP_POSITION;
    SDL_PushEvent(&e);
    pumpEvents(app);
    EXPECT_FALSE(app.dragHover);
}

TEST_F(GuiTest, CreditsScrollInTheirRegionAndAreLeftOutWhenTooShort) {
    app.showAbout = true;
    frame(1100, 740);
    Screenshot tall = frame(1100, 740);
    EXPECT_GT(countColour(tall, kFill), 100000) << "the credits region's background";
    // The scrollbar's grip appears only when the contents are longer than the region, so its
    // colour proves that the credits scroll.
    EXPECT_GT(countColour(tall, kScrollGrab), 10) << "the credits are longer than the region and scroll";

    // At 300 pixels no room is left for the region, and it must vanish entirely instead of
    // shrinking to a sliver.
    Screenshot shortView = frame(1100, 300);
    EXPECT_EQ(countColour(shortView, kFill), 0);
    EXPECT_NE(shown("Credits"), nullptr) << "the card itself is still drawn";
}

// The rows a tooltip drew right after the link `label`, joined with spaces.
static std::string rowsAfter(const std::vector<ShownText>& texts, const std::string& label, float sizePx) {
    std::string joined;
    bool after = false;
    for (const ShownText& t : texts) {
        // The label switches collecting on at the end of its own turn, so it is not part of the
        // result. The first text of another size or colour ends it, which keeps out whatever was
        // drawn after the note.
        if (after && (t.sizePx != sizePx || t.colour != InkSoft)) break;
        if (after) joined += (joined.empty() ? "" : " ") + t.text;
        after |= t.text == label;
    }
    return joined;
}

TEST_F(GuiTest, ThePrivacyLinkSaysWhatTheUsageEventSendsOverAnUnmovedLayout) {
    std::filesystem::create_directories(buildPath("screenshots"));
    app.showAbout = true;
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        applyLook(float(scale));
        int w = 1100 * scale, h = 740 * scale;
        frame(w, h);
        frame(w, h);
        // A copy of the layout before hovering, to compare with after the note has appeared.
        std::vector<ShownText> plain = texts;
        const ShownText* link = shown("Privacy policy");
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(rowsAfter(texts, "Privacy policy", 14.0f * scale), "") << "no note until hovered";

        moveMouse(app, link->pos.x + 5, link->pos.y + 5, [&] { frame(w, h); });
        Screenshot hovered = frame(w, h);
        // The expected words come from the same host and the same do-not-track setting as the
        // running app, so the test holds whichever way the build and the environment are set.
        EXPECT_EQ(rowsAfter(texts, "Privacy policy", 14.0f * scale), usageNote(usageHost(), doNotTrack()));
        for (const ShownText& t : plain) {
            // Each text from before must still be there at exactly the same place; new texts are
            // allowed, since the note adds its own.
            bool unmoved = false;
            for (const ShownText& u : texts) unmoved |= u.text == t.text && u.pos.x == t.pos.x && u.pos.y == t.pos.y;
            EXPECT_TRUE(unmoved) << t.text;
        }
        EXPECT_TRUE(writePng(hovered, buildPath("screenshots/about-privacy@" + std::to_string(scale) + "x.png")));
        // The mouse moves off the link so that the next scale starts without the note.
        moveMouse(app, 1, 1, [&] { frame(w, h); });
    }
}

TEST(UsageNote, NamesTheBuildsHostOrSaysNothingIsSent) {
    EXPECT_EQ(usageNote("", false), kUsageNoteNoHost);
    // Without a host the answer is the same whether or not do-not-track is set: there is nowhere
    // to send to.
    EXPECT_EQ(usageNote("", true), kUsageNoteNoHost);
    EXPECT_EQ(usageNote("usage.example.org", true), kUsageNoteDoNotTrack);
    std::string note = usageNote("usage.example.org", false);
    // The host must have replaced the placeholder in the sentence.
    EXPECT_EQ(note.find("%s"), std::string::npos);
    // rfind with position 0 can match only at the start, so this asks whether the note begins with
    // these words.
    EXPECT_EQ(note.rfind("When it starts, and once a day while it runs, Obscurio sends usage.example.org a note", 0), 0u)
        << note;
    EXPECT_NE(note.find("DO_NOT_TRACK=1"), std::string::npos);
}

TEST_F(GuiTest, ErrorCardShowsTitleAndWrappedDetailCentredInTheCard) {
    const char* detail = kOutOfMemory;
    showError(app, kCantOpenTitle, detail, Screen::Home);
    frame(800, 600);
    frame(800, 600);
    const ShownText* title = shown(kCantOpenTitle);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->semiBold);
    EXPECT_FLOAT_EQ(title->sizePx, 24);
    float titleWidth = semiBoldFont->CalcTextSizeA(24, 1e9f, 0, title->text.c_str()).x;
    // The window is 800 wide, so the title's middle belongs at 400.
    EXPECT_NEAR(title->pos.x + titleWidth / 2, 400, 1);

    // The detail wraps inside the card's inner width (500 - 2 x 36), centred,
    // and together its rows say the whole sentence.
    std::string joined;
    int rows = 0;
    for (const ShownText& t : texts) {
        // The detail's rows are told apart by their soft ink and by lying below the title.
        if (t.colour != InkSoft || t.pos.y <= title->pos.y) continue;
        ++rows;
        joined += (joined.empty() ? "" : " ") + t.text;
        EXPECT_NE(t.text.front(), ' ');
        EXPECT_NE(t.text.back(), ' ');
        float w = regularFont->CalcTextSizeA(16, 1e9f, 0, t.text.c_str()).x;
        // The 500-pixel card spans 150 to 650. Its inner part runs from 186 to 614, and each row
        // gets a pixel of tolerance on both sides.
        EXPECT_GE(t.pos.x, 150 + 36 - 1);
        EXPECT_LE(t.pos.x + w, 650 - 36 + 1);
        EXPECT_NEAR(t.pos.x + w / 2, 400, 1);
    }
    // With a single row the checks on wrapping would prove nothing.
    EXPECT_GE(rows, 2);
    EXPECT_EQ(joined, detail);
}

TEST_F(GuiTest, AnErrorWithoutWordsStillSaysSomething) {
    // An empty errorDetail is how the app looks with no error up, so an error without words must
    // be given some or its card would never show.
    showError(app, "", "", Screen::Home);
    frame();
    EXPECT_NE(shown(kUntitledErrorTitle), nullptr);
    EXPECT_NE(shown(kSomethingWentWrong), nullptr);
}

// The typed-path prompt and the question before a copy replaces a file each
// take Escape for themselves: one press closes them and leaves the card.
TEST_F(GuiTest, EscapeAndBackDismissTheErrorCardUnlessAQuestionIsUp) {
    for (const bool prompt : {true, false}) {
        SCOPED_TRACE(prompt ? "the prompt" : "the replace question");
        // The last argument is the screen to go to once the card is dismissed, not the one shown
        // now; that is why the screen is still Home after the question closes.
        showError(app, kCouldntSaveTitle, "The disk is full.", Screen::Review);
        if (prompt) app.promptMode = PromptMode::Open;
        else app.replacePath = "/home/me/copy.jpg";
        frame();
        const ShownText* back = shown("Back");
        ASSERT_NE(back, nullptr);
        // The card's button is drawn under the question, so the click lands on it and must do
        // nothing.
        click(app, back->pos.x + 5, back->pos.y + 5, [&] { frame(); });
        EXPECT_EQ(app.errorDetail, "The disk is full.") << "the question disables the card";
        pressKey(app, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, [&] { frame(); });
        EXPECT_FALSE(askingUser(app)) << "Escape closes the question";
        EXPECT_EQ(app.errorDetail, "The disk is full.") << "and only the question";
        EXPECT_EQ(app.screen, Screen::Home) << "no save started";
    }

    // The error from the last round is still up. With no question left, the next Escape reaches
    // the card and leads to Review.
    frame();
    pressKey(app, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, [&] { frame(); });
    EXPECT_TRUE(app.errorDetail.empty());
    EXPECT_EQ(app.screen, Screen::Review);

    showError(app, kCantOpenTitle, kFileCantBeFoundOrRead, Screen::Home);
    frame();
    const ShownText* back = shown("Back");
    ASSERT_NE(back, nullptr);
    click(app, back->pos.x + 5, back->pos.y + 5, [&] { frame(); });
    EXPECT_TRUE(app.errorDetail.empty());
    EXPECT_EQ(app.screen, Screen::Home);
    frame();
    EXPECT_NE(shown("Drop a video or photo here"), nullptr);
}

TEST_F(GuiTest, ResizeAndDisplayScaleEventsReachTheLayout) {
    SDL_SetWindowSize(app.window, 1000, 700);
    pumpEvents(app);
    frame();
    Screenshot s = frame();
    ASSERT_EQ(s.width, 1000);
    const ShownText* hint = shown("MP4, MOV, M4V, JPG, PNG, HEIC, AVIF or WebP");
    ASSERT_NE(hint, nullptr);
    int left, right;
    // A row through the middle of the hint crosses its letters, which is fine because only the
    // outermost white pixels count.
    ASSERT_TRUE(whiteRun(s, int(hint->pos.y + hint->sizePx / 2), left, right));
    // (1000 - 620) / 2 = 190: the column is centred for the new width.
    EXPECT_NEAR(left, 190, 2);

    // The dummy display's scale is 1: the event must rebuild the look for it.
    applyLook(2);
    SDL_Event e{};
    e.type = SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED;
    e.window.windowID = SDL_GetWindowID(app.window);
    SDL_PushEvent(&e);
    pumpEvents(app);
    EXPECT_EQ(uiScale, 1.0f);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, 12.0f);
}

TEST_F(GuiTest, AQuitEventEndsTheLoopAfterItsFrame) {
    EXPECT_TRUE(runPass(app));
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
    int before = ImGui::GetFrameCount();
    // The pass that takes the quit event still draws its frame, as the count below shows, and only
    // then tells the caller to stop.
    EXPECT_FALSE(runPass(app));
    EXPECT_EQ(ImGui::GetFrameCount(), before + 1);
}

// Writes each screen at scale 1 and 2 for people to look at.
TEST_F(GuiTest, ScreenshotsOfEachScreen) {
    namespace fs = std::filesystem;
    fs::create_directories(buildPath("screenshots"));
    struct Shot {
        const char* name;
        // A plain function pointer, so the lambdas below can't capture anything and get the app as
        // an argument.
        void (*set)(App&);
    };
    // The shots share one app, and home comes round again after error at the second scale. Each
    // therefore sets both the About flag and the error instead of counting on the one before.
    const Shot shots[] = {
        {"home", [](App& a) { a.showAbout = false; a.errorDetail.clear(); }},
        {"about", [](App& a) { a.showAbout = true; a.errorDetail.clear(); }},
        {"error", [](App& a) {
             a.showAbout = false;
             showError(a, kCantOpenTitle,
                       kOpensWhichFiles, Screen::Home);
         }},
    };
    for (int scale : {1, 2}) {
        applyLook(float(scale));
        for (const Shot& shot : shots) {
            SCOPED_TRACE(shot.name);
            shot.set(app);
            // Drawn once without being kept, so that the picture shows a settled layout.
            frame(1100 * scale, 740 * scale);
            Screenshot s = frame(1100 * scale, 740 * scale);
            ASSERT_EQ(s.width, 1100 * scale);
            EXPECT_GT(countColour(s, kWhite), 10000) << "a card or the drop zone";
            std::string path = buildPath("screenshots/" + std::string(shot.name) + "@" + std::to_string(scale) + "x.png");
            EXPECT_TRUE(writePng(s, path)) << path;
        }
    }
}
