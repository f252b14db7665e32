// Saving a copy from the real window: the dialog's choice (the shared zenity
// stand-in), the typed path when no dialog can be shown, the refusal of the
// opened file however it is named, the replace question, the Saved screen.
// The opened file is byte for byte the same after every one of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/sentences.h"
#include "app/save_names.h"
#include "media/photo.h"
#include "save/save_job.h"
#include "tests/support/decoded_video.h"
#include "tests/support/desktop_stubs.h"
#include "tests/support/file_hash.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

static std::string photo(const char* name) { return sharedPath(std::string("testdata/photos/") + name); }

// The steps shared by the saving tests. They build on each other: open has to reach the review
// before saveThroughDialog can be used, and saved is for a save that has already started.
class SaveFlow : public GuiTest {
protected:
    // Filled by each test from installDesktopStubs under a name of its own; later calls use it to
    // read the logs or to take the dialogs away.
    DesktopStubs stubs;

    // Returns nothing because gtest's ASSERT macros need a void function; a failure is reported
    // here, with the program's own error text.
    void open(const std::string& path) {
        dropFiles(app, {path}, [&] { frame(); });
        ASSERT_TRUE(until([&] { return app.screen == Screen::Review || !app.errorDetail.empty(); }));
        ASSERT_EQ(app.screen, Screen::Review) << app.errorDetail;
        // Draws the review once more, so that its chips and buttons can be looked up by the
        // caller.
        frame();
    }
    // Ctrl+S with the dialog choosing `target`; true once the dialog answered.
    bool saveThroughDialog(const std::string& target) {
        dialogChooses(target);
        pressKey(app, SDLK_S, SDL_SCANCODE_S, [&] { frame(); }, SDL_KMOD_LCTRL);
        // True says only that the dialog has closed. The name may still have been refused, or a
        // question may be waiting, so callers check the screen themselves.
        return until([&] { return !app.dialogOpen; }, 20);
    }
    // Waits for the Saving screen to go, then tells success from failure. Called while the review
    // is still up, it gives false, since there is no save to wait for.
    bool saved() {
        return until([&] { return app.screen != Screen::Saving; }) && app.screen == Screen::Saved;
    }
};

// Pixels of `a` and `b` inside box: how many differ by more than `tolerance` in any colour.
static int differingPixels(const RgbImage& a, const RgbImage& b, Box box, int tolerance) {
    int n = 0;
    // The box is cut to the picture, so a region reaching over the edge reads nothing outside it;
    // the right and bottom ends are not included. Only a's size is used, so both pictures must
    // have the same one.
    for (int y = std::max(0, int(box.y1)); y < std::min(a.height, int(box.y2)); ++y)
        for (int x = std::max(0, int(box.x1)); x < std::min(a.width, int(box.x2)); ++x)
            for (int k = 0; k < 3; ++k) {
                // Four bytes a pixel, of which k takes the first three. In a picture 1126 wide, x
                // 2, y 1 and k 1 give (1126 + 2) * 4 + 1 = 4513.
                const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 4 + size_t(k);
                if (std::abs(int(a.pixels[at]) - int(b.pixels[at])) > tolerance) {
                    ++n;
                    // Leaves only the colour loop, so a pixel counts once however many of its
                    // colours differ.
                    break;
                }
            }
    return n;
}

// Looks in the first frame, the only one a photo has. A track without a region there gives Box{},
// so callers check that the box has a width before they measure in it.
static Box regionOf(const ScanResult& scan, int32_t track) {
    for (const Region& r : scan.regions.at(0))
        if (r.track == track) return r.box;
    return Box{};
}

TEST_F(SaveFlow, AFaceClickedVisibleKeepsEveryPixelInTheSavedPhoto) {
    stubs = installDesktopStubs("save-visible");
    const std::string source = photo("two_people.jpg");
    UnchangedFile original(source);
    open(source);
    const ScanResult& scan = app.file.scanned->scan;
    ASSERT_GE(scan.faces.size(), 2u);
    const int32_t kept = scan.faces[0].track, hidden = scan.faces[1].track;

    // The first tile's chip: a click there keeps that face visible.
    const ShownText* chip = shown(kHiddenChip);
    ASSERT_NE(chip, nullptr);
    click(app, chip->pos.x + 5, chip->pos.y + 5, [&] { frame(); });
    // keepVisible is indexed by track number, not by the tile's place in the list.
    EXPECT_EQ(app.file.keepVisible.at(size_t(kept)), 1);
    frame();
    EXPECT_NE(shown(kVisibleChip), nullptr);

    // A PNG is lossless, which allows the kept face to be compared with a tolerance of 0 below.
    const std::string target = freshTempDir("save-visible") + "/copy.png";
    ASSERT_TRUE(saveThroughDialog(target));
    EXPECT_EQ(app.screen, Screen::Saving);
    ASSERT_TRUE(saved()) << app.errorDetail;
    std::ifstream log(stubs.dialogLog);
    std::string dialogArgs((std::istreambuf_iterator<char>(log)), {});
    // The name suggested is the JPEG one, whatever the dialog then chooses.
    EXPECT_NE(dialogArgs.find(defaultSaveName(source, FileKind::Jpeg)), std::string::npos) << dialogArgs;

    RgbImage before, after;
    Failure failure;
    ASSERT_TRUE(loadPhoto(source, before, failure)) << failure.sentence;
    ASSERT_TRUE(loadPhoto(target, after, failure)) << failure.sentence;
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    const Box keptBox = regionOf(scan, kept), hiddenBox = regionOf(scan, hidden);
    // An empty box would have no differing pixels and let the kept face pass unmeasured.
    ASSERT_LT(keptBox.x1, keptBox.x2);
    ASSERT_LT(hiddenBox.x1, hiddenBox.x2);
    EXPECT_EQ(differingPixels(before, after, keptBox, 0), 0) << "the kept face is the original's";
    const int hiddenArea = int((hiddenBox.x2 - hiddenBox.x1) * (hiddenBox.y2 - hiddenBox.y1));
    // Blur changes even areas little, so only a third has to differ by more than 8: a box of 90 by
    // 120 is 10800 pixels and needs more than 3600.
    EXPECT_GT(differingPixels(before, after, hiddenBox, 8), hiddenArea / 3) << "the other face is blurred";
}

TEST_F(SaveFlow, TheSavedScreenOpensTheFolderAndLeadsOn) {
    stubs = installDesktopStubs("save-folder");
    const std::string source = photo("obama.jpg");
    UnchangedFile original(source);
    open(source);
    // A space, an accented letter and a # in the name, each of which has to be percent-encoded in
    // the address.
    const std::string folder = freshTempDir("save-folder") + "/My Vid\xC3\xA9os #1";
    fs::create_directories(folder);
    ASSERT_TRUE(saveThroughDialog(folder + "/copy"));  // the extension is added
    ASSERT_TRUE(saved()) << app.errorDetail;
    EXPECT_EQ(app.file.savePath, folder + "/copy.jpg");
    EXPECT_TRUE(fs::exists(folder + "/copy.jpg"));
    frame();
    EXPECT_NE(shown(kSaved), nullptr);
    EXPECT_NE(shown("copy.jpg"), nullptr) << "the file name on a line of its own";

    ASSERT_TRUE(clickText(kShowInFolder));
    const std::string expected = folderUri(folder + "/copy.jpg") + "\n";
    // Checks folderUri's result against a literal, so the comparison below does not rest on that
    // function alone.
    EXPECT_NE(expected.find("/My%20Vid%C3%A9os%20%231/"), std::string::npos);
    EXPECT_EQ(openedAddresses(stubs, 1), expected);

    ASSERT_TRUE(clickText(kBackToFaces));
    EXPECT_EQ(app.screen, Screen::Review);
    frame();
    // The choices are still there: another copy at once. The dialog said "copy"
    // and the copy is "copy.jpg", which the dialog never asked about.
    ASSERT_TRUE(clickText(kSavePhoto));
    ASSERT_TRUE(until([&] { return !app.dialogOpen; }, 20));
    // The finished name exists already, so the program asks about replacing it before any save
    // starts.
    EXPECT_EQ(app.replacePath, folder + "/copy.jpg");
    frame();
    ASSERT_TRUE(clickText("Replace"));
    ASSERT_TRUE(saved()) << app.errorDetail;
    frame();

    // Set before the click, because Open another brings up the dialog at once.
    dialogChooses("");
    frame();
    ASSERT_TRUE(clickText(kOpenAnother));
    EXPECT_EQ(app.screen, Screen::Home);
    EXPECT_EQ(app.lastTitle, "Obscurio");
    EXPECT_TRUE(app.dialogOpen) << "the open dialog is up";
    // Lets the dialog finish before the test ends.
    ASSERT_TRUE(until([&] { return !app.dialogOpen; }, 20));
}

TEST_F(SaveFlow, TheOpenedFileIsRefusedHoweverItIsNamed) {
    stubs = installDesktopStubs("save-same");
    const std::string dir = freshTempDir("save-same");
    const std::string source = dir + "/me.jpg";
    // A copy in a folder of the test's own, so that links can be made beside it.
    fs::copy_file(photo("obama.jpg"), source);
    fs::create_hard_link(source, dir + "/hard.jpg");
    fs::create_symlink(source, dir + "/soft.jpg");
    fs::create_directory(dir + "/x");
    UnchangedFile original(source);
    open(source);
    // The same file by its own path, a hard link, a symbolic link, a name that becomes me.jpg once
    // the extension is added, and a detour through the folder x, which has to exist for that path
    // to resolve.
    for (const std::string& name : {source, dir + "/hard.jpg", dir + "/soft.jpg", dir + "/me", dir + "/x/../me.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(saveThroughDialog(name));
        frame();
        EXPECT_EQ(app.screen, Screen::Review) << "no save started";
        EXPECT_NE(shown(kChooseAnotherName), nullptr);
        EXPECT_TRUE(says(kSaveOverOriginal));
        // Closes the card, so that the next name starts from a plain review.
        ASSERT_TRUE(clickText("Back"));
        EXPECT_EQ(app.screen, Screen::Review);
    }
    // A save writes beside its target under this ending, so its absence shows that none was begun.
    EXPECT_FALSE(fs::exists(source + ".part"));
}

TEST_F(SaveFlow, ATypedExistingNameIsReplacedOnlyAfterAskingTheDialogsIsNotAskedAgain) {
    stubs = installDesktopStubs("save-replace");
    const std::string source = photo("obama.jpg");
    UnchangedFile original(source);
    const std::string dir = freshTempDir("save-replace");
    const std::string other = dir + "/other.jpg";
    fs::copy_file(photo("two_people.jpg"), other);
    open(source);

    // The system dialog has asked about replacing already.
    ASSERT_TRUE(saveThroughDialog(other));
    // This name already has its extension, so the file written is the very one the dialog asked
    // about and no second question comes up.
    EXPECT_TRUE(app.replacePath.empty());
    ASSERT_TRUE(saved()) << app.errorDetail;
    const uint64_t fromDialog = fileHash(other);
    frame();
    ASSERT_TRUE(clickText(kBackToFaces));

    // Without a dialog the prompt opens with the suggestion, and an existing
    // name brings up the question first.
    removeDialogs(stubs);
    // Types a path into the save prompt and confirms it. The prompt closes even when the name
    // exists; the question is then a separate step, left to the caller.
    auto typeIntoPrompt = [&](const std::string& path) {
        pressKey(app, SDLK_S, SDL_SCANCODE_S, [&] { frame(); }, SDL_KMOD_LCTRL);
        ASSERT_TRUE(until([&] { return app.promptMode == PromptMode::Save; }, 20));
        EXPECT_EQ(std::string(app.promptText.data()), defaultSaveName(source, FileKind::Jpeg));
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_NE(shown(kSavePromptTitle), nullptr);
        // Selects the suggested name so that the typed path replaces it.
        pressKey(app, SDLK_A, SDL_SCANCODE_A, [&] { frame(); }, SDL_KMOD_LCTRL);
        typeText(app, path, [&] { frame(); });
        pressKey(app, SDLK_RETURN, SDL_SCANCODE_RETURN, [&] { frame(); });
        EXPECT_EQ(app.promptMode, PromptMode::Closed);
    };
    typeIntoPrompt(other);
    EXPECT_EQ(app.replacePath, other);
    frame();
    EXPECT_TRUE(says("other.jpg" + std::string(kAlreadyExists)));
    pressKey(app, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, [&] { frame(); });
    EXPECT_TRUE(app.replacePath.empty());
    EXPECT_EQ(app.screen, Screen::Review);
    EXPECT_EQ(fileHash(other), fromDialog) << "kept";

    // With the same effect the new copy could have the same bytes as the old one, and the hash
    // could not show that it was replaced.
    app.file.effect = Effect::BlackBox;  // a different copy this time
    typeIntoPrompt(other);
    frame();
    ASSERT_TRUE(clickText("Replace"));
    ASSERT_TRUE(saved()) << app.errorDetail;
    EXPECT_NE(fileHash(other), fromDialog) << "replaced";
    EXPECT_FALSE(fs::exists(other + ".part"));
}

// A negative amount shrinks the box by that much on each side.
static Box grown(Box b, float by) { return {b.x1 - by, b.y1 - by, b.x2 + by, b.y2 + by}; }
// Boxes that only touch do not overlap: one ending at x 10 and one starting there give false.
static bool overlap(Box a, Box b) { return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2; }

// The region of `r` is far from every region of another kind (kept or hidden)
// in its frame, and large enough to measure inside.
static bool apart(const std::vector<Region>& regions, const Region& r, int32_t kept) {
    // Measuring stays 4 pixels inside the edges, and what is left must be at least 8 each way: a
    // box 16 wide leaves 8 and passes, one 15 wide leaves 7 and is refused.
    const Box inner = grown(r.box, -4);
    if (inner.x2 - inner.x1 < 8 || inner.y2 - inner.y1 < 8) return false;
    // Only a kept and a hidden region can disturb each other; two hidden ones may overlap, and r
    // never counts against itself. The margin is 16: a box ending at x 100 is apart from one
    // starting at 116, but not from one starting at 115.
    for (const Region& other : regions)
        if ((other.track == kept) != (r.track == kept) && overlap(grown(r.box, 16), other.box)) return false;
    return true;
}

TEST_F(SaveFlow, AVideoSavedWithOneFaceKeptPlaysWholeWithItsSound) {
    stubs = installDesktopStubs("save-video");
    const std::string source = sharedPath("testdata/videos/hamilton-mp3.mp4");
    UnchangedFile original(source);
    open(source);
    const ScanResult& scan = app.file.scanned->scan;
    ASSERT_GE(scan.faces.size(), 2u);

    // Keep the face (among the tiles in view) that stands apart from the others most often.
    std::vector<const ShownText*> chips;
    for (const ShownText& t : texts)
        if (t.text == kHiddenChip) chips.push_back(&t);
    size_t pick = 0;
    int best = -1;
    // The chips come in the order of the faces, so one index serves both, and the shorter list
    // sets the limit. Each face is tried as the kept one, and the first with the highest count
    // wins.
    for (size_t i = 0; i < std::min(chips.size(), scan.faces.size()); ++i) {
        int frames = 0;
        for (const std::vector<Region>& regions : scan.regions)
            for (const Region& r : regions) frames += r.track == scan.faces[i].track && apart(regions, r, r.track);
        if (frames > best) best = frames, pick = i;
    }
    const int32_t kept = scan.faces[pick].track;
    click(app, chips[pick]->pos.x + 5, chips[pick]->pos.y + 5, [&] { frame(); });
    ASSERT_EQ(app.file.keepVisible.at(size_t(kept)), 1);
    // A box gives a flat dark area, which a simple mean can recognise after encoding.
    ASSERT_TRUE(clickText("Black box"));

    const std::string target = freshTempDir("save-video") + "/clip-obscurio.mp4";
    ASSERT_TRUE(saveThroughDialog(target));
    frame();
    EXPECT_NE(shown(kSavingVideo), nullptr);
    EXPECT_NE(shown("clip-obscurio.mp4"), nullptr);
    ASSERT_TRUE(saved()) << app.errorDetail;

    DecodedVideo copy, plain;
    Failure failure;
    ASSERT_TRUE(decodeVideo(target, copy, failure)) << failure.sentence;
    ASSERT_TRUE(decodeVideo(source, plain, failure)) << failure.sentence;
    ASSERT_EQ(copy.luma.size(), plain.luma.size());
    // One luma plane per scanned frame, so the index f below means the same frame in the scan, the
    // copy and the source.
    ASSERT_EQ(copy.luma.size(), scan.frameTimes.size());
    EXPECT_EQ(copy.info.audioCodec, "aac") << "the source's MP3 sound, as AAC";

    // Where faces stand apart, the kept one is the source's (but for the
    // encoder's noise) and every other one is a black box.
    int keptSeen = 0, hiddenSeen = 0;
    for (size_t f = 0; f < scan.regions.size(); ++f)
        for (const Region& r : scan.regions[f]) {
            if (!apart(scan.regions[f], r, kept)) continue;
            SCOPED_TRACE(testing::Message() << "frame " << f << ", track " << r.track);
            const Box inner = grown(r.box, -4);
            if (r.track == kept) {
                EXPECT_LT(meanDifference(copy, plain, f, inner, {}), 3);
                ++keptSeen;
            } else {
                // Black is luma 16 in limited-range video, so a limit of 20 leaves a little room
                // for encoding noise.
                EXPECT_LT(meanLuma(copy, f, inner), 20);
                ++hiddenSeen;
            }
        }
    // Without these counts the loop would also pass if no region stood apart and nothing was
    // measured.
    EXPECT_GT(keptSeen, 5);
    EXPECT_GT(hiddenSeen, 5);
}
