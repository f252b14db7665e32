// Opening a file in the real window: drops, the open dialog (the shared
// zenity stand-in), the typed-path prompt when no dialog can be shown, the
// refusals, and Cancel on the progress card. Every original stays untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/frame_loop.h"
#include "base/sentences.h"
#include "media/photo.h"
#include "tests/support/desktop_stubs.h"
#include "tests/support/file_hash.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/command.h"
#include "tests/support/paths.h"
#include "tests/support/photo_fixtures.h"

static std::string photo(const char* name) { return sharedPath(std::string("testdata/photos/") + name); }
static std::string video(const char* name) { return sharedPath(std::string("testdata/videos/") + name); }

class OpenFlow : public GuiTest {
protected:
    // Draws frames until the review or an error appears. Stopping on an error as well ends a
    // failed opening at once, with errorDetail set for the caller to print; because the wait
    // succeeds in that case too, the screen is checked again afterwards.
    bool reviewReached() {
        return until([&] { return app.screen == Screen::Review || !app.errorDetail.empty(); }) &&
               app.screen == Screen::Review;
    }
};

TEST_F(OpenFlow, ADroppedPhotoReachesTheReviewWithItsFacesHidden) {
    const std::string path = photo("two_people.jpg");
    UnchangedFile original(path);
    dropFiles(app, {path}, [&] { frame(); });
    // Looked at before any waiting, because this screen and its title last only as long as the
    // scan.
    EXPECT_EQ(app.screen, Screen::Scanning);
    EXPECT_EQ(app.lastTitle, "Finding faces\u2026 \xE2\x80\x94 two_people.jpg \xE2\x80\x94 Obscurio");
    ASSERT_TRUE(reviewReached()) << app.errorDetail;
    frame();

    const ScanResult& scan = app.file.scanned->scan;
    ASSERT_GE(scan.faces.size(), 2u);
    EXPECT_NE(shown(std::to_string(scan.faces.size()) + " faces"), nullptr);
    EXPECT_NE(shown(kClickToKeep), nullptr);
    int hiddenChips = 0;
    // Each comparison adds 0 or 1, so the sum is the number of hidden chips drawn.
    for (const ShownText& t : texts) hiddenChips += t.text == kHiddenChip;
    EXPECT_EQ(hiddenChips, int(scan.faces.size())) << "every face starts hidden";
    // One byte per track, 0 for hidden; the length follows the tracks, not the faces.
    EXPECT_EQ(app.file.keepVisible, std::vector<uint8_t>(scan.tracks.size(), 0));
    EXPECT_NE(shown("Photo  \xC2\xB7  1126 \xC3\x97 661"), nullptr);

    // The stage shows the photo with each face already hidden: inside a face's
    // region the shown picture differs from the plain one.
    const ScanOutput& out = *app.file.scanned;
    ASSERT_NE(app.previewTexture, nullptr);
    EXPECT_EQ(app.previewTextureWidth, out.previewWidth);
    const Box face = scan.regions.at(0).at(0).box;
    // Regions are in display coordinates but the pixels compared are the preview's, so the centre
    // is scaled. With a preview half as wide as the display, a face from x 400 to 600 has its
    // centre at 250.
    const float k = float(out.previewWidth) / float(scan.displayWidth);
    const int cx = int((face.x1 + face.x2) / 2 * k), cy = int((face.y1 + face.y2) / 2 * k);
    // The player's frame is shared with its thread, so the lock is held to the end of the test, as
    // long as shownPixels refers into it.
    std::lock_guard<std::mutex> lock(app.player.frameLock);
    const std::vector<uint8_t>& shownPixels = app.player.frame.pixels;
    // Both buffers are read with the same index below, so unequal sizes have to end the test here.
    ASSERT_EQ(shownPixels.size(), out.previewPixels.size());
    int changed = 0;
    for (int y = cy - 5; y <= cy + 5; ++y)
        for (int x = cx - 5; x <= cx + 5; ++x) {
            const size_t at = (size_t(y) * size_t(out.previewWidth) + size_t(x)) * 4;
            // Compares the first two of a pixel's four bytes and adds at most 1 for each pixel.
            changed += shownPixels[at] != out.previewPixels[at] || shownPixels[at + 1] != out.previewPixels[at + 1];
        }
    // The square is 11 by 11, which is 121 pixels, so about half of them have to differ.
    EXPECT_GT(changed, 60);
}

TEST_F(OpenFlow, FilesThatCannotBeOpenedShowTheProgramsSentence) {
    struct Case {
        std::string path;
        const char* detail;
    } cases[] = {
        {video("notavideo.mp4"), kOpensWhichFiles},  // a text file named .mp4
        {video("zero.mp4"), kOpensWhichFiles},
        {video("no-such-file.mp4"), kFileCantBeFoundOrRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        UnchangedFile original(c.path);
        dropFiles(app, {c.path}, [&] { frame(); });
        frame();
        EXPECT_EQ(app.screen, Screen::Home);
        EXPECT_NE(shown(kCantOpenTitle), nullptr);
        EXPECT_TRUE(says(c.detail));
        EXPECT_EQ(app.lastTitle, std::string(kCantOpenTitle) + " \xE2\x80\x94 Obscurio") << "the card names itself";
        // Back clears errorDetail, which leaves the next case to start from Home without this
        // card.
        ASSERT_TRUE(clickText("Back"));
        EXPECT_TRUE(app.errorDetail.empty());
    }
}

TEST_F(OpenFlow, CancelWhileFindingFacesReturnsHomeWithoutAMessage) {
    UnchangedFile original(video("hamilton.mp4"));
    dropFiles(app, {video("hamilton.mp4")}, [&] { frame(); });
    frame();
    ASSERT_NE(shown(kFindingFaces), nullptr);
    EXPECT_NE(shown("hamilton.mp4"), nullptr);
    ASSERT_TRUE(clickText("Cancel"));
    // The scan may take some frames to stop after the click, so the screen is waited for and not
    // read at once.
    ASSERT_TRUE(until([&] { return app.screen != Screen::Scanning; }));
    frame();
    EXPECT_EQ(app.screen, Screen::Home);
    // Tells a cancel from a scan that failed, which would also leave the scanning screen but with
    // an error to show.
    EXPECT_TRUE(app.errorDetail.empty());
    EXPECT_NE(shown("Drop a video or photo here"), nullptr);
    EXPECT_EQ(app.lastTitle, "Obscurio");
}

TEST_F(OpenFlow, TheOpenDialogsChoiceOpensAndItsCancelDoesNothing) {
    installDesktopStubs("open-dialog");
    UnchangedFile original(photo("obama.jpg"));
    frame();
    dialogChooses("");
    ASSERT_TRUE(clickText("Open video or photo"));
    // The dialog answers while frames go on being drawn; only once dialogOpen falls does the state
    // below show what the answer led to.
    ASSERT_TRUE(until([&] { return !app.dialogOpen; }, 20));
    EXPECT_EQ(app.screen, Screen::Home);
    EXPECT_EQ(app.promptMode, PromptMode::Closed) << "a cancel is not a missing dialog";

    dialogChooses(photo("obama.jpg"));
    // The second round uses Ctrl+O, so the button and the shortcut are both covered.
    pressKey(app, SDLK_O, SDL_SCANCODE_O, [&] { frame(); }, SDL_KMOD_LCTRL);
    ASSERT_TRUE(reviewReached()) << app.errorDetail;
    EXPECT_EQ(app.file.openedPath, photo("obama.jpg"));
}

// A phone's HEIC and a WebP with a wide-gamut profile, chosen in the open
// dialog (whose filter offers them), reviewed, and saved through the save
// dialog under the name it suggests: a JPEG beside the original, with the
// WebP's profile. Screenshots of each review: build/<kind>/screenshots/.
TEST_F(OpenFlow, TheOpenDialogOpensAHeicAndAWebpAndTheirCopiesAreJpegs) {
    DesktopStubs stubs = installDesktopStubs("open-phone-photos");
    const std::string dir = freshTempDir("open-phone-photos");
    // The two profiles make ImageMagick convert the colours into the second one instead of just
    // labelling them with it. Both files below are made from this PNG and so share its wide
    // profile.
    const std::string wide = convertPhoto(dir, photo("two_people.jpg"),
                                          std::string("-profile /usr/share/color/icc/sRGB.icc -profile ") + kWideGamutProfile,
                                          "wide.png");
    struct Case { std::string path; FileKind kind; const char* screenshot; };
    // Both files are made before the first round, as the whole list is built before the loop
    // starts.
    for (const Case& c : {Case{heifEnc(dir, wide, "phone.heic"), FileKind::Heif, "review-heic"},
                          Case{cwebp(dir, wide, "-metadata icc", "web.webp"), FileKind::Webp, "review-webp"}}) {
        SCOPED_TRACE(c.path);
        UnchangedFile original(c.path);
        frame();
        dialogChooses(c.path);
        // The first round starts on Home, the second on the Saved screen the first one ended on,
        // where the button has another name.
        ASSERT_TRUE(clickText(app.screen == Screen::Home ? "Open video or photo" : kOpenAnother));
        ASSERT_TRUE(reviewReached()) << app.errorDetail;
        // The temporary stream lives until the string is built, so its buffer can be read in the
        // same statement.
        std::string dialogArgs((std::istreambuf_iterator<char>(std::ifstream(stubs.dialogLog).rdbuf())), {});
        EXPECT_NE(dialogArgs.find("*.heic"), std::string::npos) << dialogArgs;
        EXPECT_NE(dialogArgs.find("*.webp"), std::string::npos) << dialogArgs;
        EXPECT_EQ(app.file.openedKind, c.kind);
        EXPECT_TRUE(isPhoto(app.file));
        EXPECT_GE(app.file.scanned->scan.faces.size(), 2u);
        for (int i = 0; i < 3; ++i) frame(1100, 740);
        std::filesystem::create_directories(buildPath("screenshots"));
        EXPECT_TRUE(writePng(frame(1100, 740), buildPath(std::string("screenshots/") + c.screenshot + "@1x.png")));
        EXPECT_NE(shown("Photo  \xC2\xB7  1126 \xC3\x97 661"), nullptr);

        // The suggestion expected from the program: phone.heic gives phone-obscurio.jpg in the
        // same folder.
        const std::string target = c.path.substr(0, c.path.rfind('.')) + "-obscurio.jpg";
        dialogChooses(target);
        ASSERT_TRUE(clickText(kSavePhoto));
        ASSERT_TRUE(until([&] { return app.screen == Screen::Saved || !app.errorDetail.empty(); }));
        ASSERT_EQ(app.screen, Screen::Saved) << app.errorDetail;
        // Read again, because the save dialog has run since the log was first read.
        dialogArgs.assign(std::istreambuf_iterator<char>(std::ifstream(stubs.dialogLog).rdbuf()), {});
        EXPECT_NE(dialogArgs.find(target), std::string::npos) << "the suggested name: " << dialogArgs;
        const std::vector<unsigned char> copy = fileBytes(target);
        ASSERT_GT(copy.size(), 3u);
        // A JPEG starts with the marker FF D8, followed by the FF of its next marker. The size
        // check above keeps these three reads inside the file.
        EXPECT_TRUE(copy[0] == 0xFF && copy[1] == 0xD8 && copy[2] == 0xFF) << "a JPEG";
        RgbImage picture;
        PhotoColour colour;
        Failure failure;
        ASSERT_TRUE(loadPhoto(target, picture, colour, failure)) << failure.sentence;
        EXPECT_EQ(picture.width, 1126);
        // Compared byte for byte in both rounds, so the HEIC's copy has to carry the wide profile
        // too.
        EXPECT_EQ(colour.icc, fileBytes(kWideGamutProfile));
        frame();
        EXPECT_NE(shown(kSaved), nullptr);
    }

    // An HDR HEIC (PQ): its review says the copy will be in standard colour.
    const std::string grey = convertPhoto(dir, photo("two_people.jpg"), "-crop 1126x660+0+0 +repage -strip", "even.png");
    // The nclx numbers are primaries, transfer and matrix; the 16 in the middle is PQ. The crop
    // above takes the odd height of 661 to an even 660.
    const std::string pq = makeHeif(dir, "hdr.heic", "--image " + shellQuoted(heifEnc(dir, grey, "even.heic")) + " --nclx 9,16,9");
    dropFiles(app, {pq}, [&] { frame(); });
    ASSERT_TRUE(reviewReached()) << app.errorDetail;
    for (int i = 0; i < 3; ++i) frame(1100, 740);
    EXPECT_TRUE(writePng(frame(1100, 740), buildPath("screenshots/review-hdr-heic@1x.png")));
    EXPECT_TRUE(says(kNotePhotoToSrgb));
}

TEST_F(OpenFlow, WithoutADialogATypedPathOpens) {
    DesktopStubs stubs = installDesktopStubs("open-typed");
    removeDialogs(stubs);
    UnchangedFile original(photo("obama.jpg"));
    frame();
    ASSERT_TRUE(clickText("Open video or photo"));
    // With no dialog to start, the program falls back to its own prompt, which may take some
    // frames to appear.
    ASSERT_TRUE(until([&] { return app.promptMode == PromptMode::Open; }, 20));
    frame();
    frame();
    EXPECT_NE(shown(kOpenPromptTitle), nullptr);
    EXPECT_TRUE(says(kOpenPromptMessage));

    // Spaces alone are no path; a path with trailing spaces is.
    typeText(app, "   ", [&] { frame(); });
    pressKey(app, SDLK_RETURN, SDL_SCANCODE_RETURN, [&] { frame(); });
    // Enter on spaces leaves the prompt open and starts no scan.
    EXPECT_EQ(app.promptMode, PromptMode::Open);
    EXPECT_EQ(app.screen, Screen::Home);
    frame();
    frame();
    // Enter ends editing in an ImGui text field, so the field has to be given the keyboard again
    // or the typing below would go nowhere.
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the field has the keyboard again";
    // Selects the three spaces still in the field, so that the path replaces them instead of
    // following them.
    pressKey(app, SDLK_A, SDL_SCANCODE_A, [&] { frame(); }, SDL_KMOD_LCTRL);
    typeText(app, photo("obama.jpg") + "  ", [&] { frame(); });
    pressKey(app, SDLK_RETURN, SDL_SCANCODE_RETURN, [&] { frame(); });
    EXPECT_EQ(app.promptMode, PromptMode::Closed);
    // The trailing spaces are gone from the path that is opened.
    EXPECT_EQ(app.file.openedPath, photo("obama.jpg"));
    ASSERT_TRUE(reviewReached()) << app.errorDetail;
}

TEST_F(OpenFlow, EscapeClosesThePromptAndDropsWaitUntilItIsClosed) {
    DesktopStubs stubs = installDesktopStubs("open-escape");
    removeDialogs(stubs);
    frame();
    pressKey(app, SDLK_O, SDL_SCANCODE_O, [&] { frame(); }, SDL_KMOD_LCTRL);
    ASSERT_TRUE(until([&] { return app.promptMode == PromptMode::Open; }, 20));
    frame();
    dropFiles(app, {photo("obama.jpg")}, [&] { frame(); });
    EXPECT_EQ(app.screen, Screen::Home) << "a drop under the prompt is ignored";
    pressKey(app, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, [&] { frame(); });
    EXPECT_EQ(app.promptMode, PromptMode::Closed);
    // Closing the prompt does not open the photo dropped while it was up.
    EXPECT_EQ(app.screen, Screen::Home);
}

// The program's own name and empty arguments are left out and the order is kept: of the three
// arguments, two paths come back. The relative one is joined to the current folder and its
// "clips/.." removed. The arrays end in a null pointer, as main's do.
TEST(CommandLine, EveryPathIsOpenedMadeAbsolute) {
    char program[] = "obscurio", relative[] = "clips/../clip.mp4", second[] = "/tmp/other.mp4", empty[] = "";
    char* none[] = {program, nullptr};
    char* three[] = {program, relative, empty, second, nullptr};
    EXPECT_TRUE(pathsToOpenAtStart(1, none).empty());
    EXPECT_EQ(pathsToOpenAtStart(4, three),
              (std::vector<std::string>{std::filesystem::current_path().string() + "/clip.mp4", "/tmp/other.mp4"}));
}
