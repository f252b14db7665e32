// Several files at once in the real window: a set from a drop, a folder or
// the command line; the list's states; each file keeping its own choices;
// Save all writing the copies obscurio-cli's --out-dir writes, mirroring the
// set's folders; a refusal beside the originals; Cancel in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/choices.h"
#include "app/frame_loop.h"
#include "app/open_set.h"
#include "app/save_all.h"
#include "app/set_review.h"
#include "base/file_name.h"
#include "base/sentences.h"
#include "tests/support/command.h"
#include "tests/support/desktop_stubs.h"
#include "tests/support/file_hash.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

// Bare file names are enough for the tests, since the shared test data folder is put in front
// here.
static std::string photo(const char* name) { return sharedPath(std::string("testdata/photos/") + name); }
static std::string video(const char* name) { return sharedPath(std::string("testdata/videos/") + name); }

// Every file below `dir`, as paths relative to it, in name order.
static std::vector<std::string> filesBelow(const std::string& dir) {
    std::vector<std::string> out;
    // Folders are left out, so an empty subfolder never shows in a comparison; dot files do show.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
    // The directory walk comes in no fixed order, so the sort is what lets two lists be compared
    // with ==.
    std::sort(out.begin(), out.end());
    return out;
}

// obscurio-cli hide ARGS (already quoted); true when it exited 0.
static bool cliHide(const std::string& args) {
    // Both streams of the program go to /dev/null, so the one text that comes back is the exit
    // status that echo prints: "0\n" on success.
    const std::string out = commandOutput(shellQuoted(buildPath("obscurio-cli")) + " hide " + args + " >/dev/null 2>&1; echo $?");
    return out == "0\n";
}

// Leaves a screenshot of the window as it is, for a person to look at.
static void keepScreenshot(const Screenshot& shot, const std::string& name) {
    fs::create_directories(buildPath("screenshots"));
    EXPECT_TRUE(writePng(shot, buildPath("screenshots/" + name + ".png")));
}

// Both folders hold the same files, byte for byte.
static void expectSameCopies(const std::string& window, const std::string& cli) {
    const std::vector<std::string> names = filesBelow(cli);
    // Without this, two empty folders would count as the same copies. An ASSERT here ends only
    // this helper; the calling test goes on.
    ASSERT_FALSE(names.empty());
    // The loop below looks only at the names on the obscurio-cli side, so this line is what
    // catches an extra file in the window's folder.
    EXPECT_EQ(filesBelow(window), names);
    for (const std::string& name : names)
        EXPECT_EQ(fileHash(window + "/" + name), fileHash(cli + "/" + name)) << name << " differs from obscurio-cli's";
}

// Adds stubbed desktop dialogs to the GUI fixture, plus the steps that several set tests share.
// The entries of app.set keep the order the files were given in, which is why the tests address
// them by index.
class SetFlow : public GuiTest {
protected:
    // Its dialogLog names the file where the stubbed dialog's arguments can be read back.
    DesktopStubs stubs;

    void SetUp() override {
        // This override replaces the base set-up, so the base version has to be called by hand.
        GuiTest::SetUp();
        stubs = installDesktopStubs("set-flow");
    }
    int32_t rowOf(const std::string& path) {
        for (size_t i = 0; i < app.set.entries.size(); ++i)
            if (app.set.entries[i].path == path) return int32_t(i);
        return -1;
    }
    // Ctrl+Shift+S, the folder dialog choosing `folder`, then the end of the job.
    bool saveAllWithKeys(const std::string& folder) {
        // The answer must be in place before the keys are pressed, because the key press is what
        // asks for the folder.
        dialogChooses(folder);
        pressKey(app, SDLK_S, SDL_SCANCODE_S, [&] { frame(); }, SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT);
        // The wait ends on success or on an error card, so a refusal comes back as false without
        // using up the time limit. A card still open from an earlier step would end the wait at
        // once, so dismiss it before calling this again.
        return until([&] { return app.screen == Screen::Saved || !app.errorDetail.empty(); }, 600) &&
               app.screen == Screen::Saved;
    }
};

TEST_F(SetFlow, ThreePhotosNamedAtStartSaveAllAsTheCliDoes) {
    const std::vector<std::string> named = {photo("obama.jpg"), photo("two_people.jpg"), photo("32bit.png")};
    UnchangedFile a(named[0]), b(named[1]), c(named[2]);
    std::vector<const char*> argv = {"obscurio"};
    for (const std::string& p : named) argv.push_back(p.c_str());
    // The program name takes argv[0], so three files give a count of 4. The pointers borrow from
    // the strings in named, which must stay alive and unchanged during the call.
    openPaths(app, pathsToOpenAtStart(int(argv.size()), const_cast<char**>(argv.data())));
    ASSERT_EQ(app.set.entries.size(), 3u);
    ASSERT_TRUE(setSettled());
    frame();
    EXPECT_EQ(app.set.shown, 0) << "the first ready file comes up by itself";
    EXPECT_TRUE(says(kSaveAll));

    const std::string out = freshTempDir("set-three") + "/chosen";
    ASSERT_TRUE(saveAllWithKeys(out)) << app.errorDetail;
    // The logged arguments tell a folder dialog from the file dialog that saving a single file
    // uses.
    EXPECT_NE(commandOutput("cat " + shellQuoted(stubs.dialogLog)).find("--directory"), std::string::npos)
        << "Save all asks for a folder";
    frame();
    EXPECT_TRUE(says("3 saved, 0 failed"));
    const std::string cli = freshTempDir("set-three-cli");
    std::string args;
    // The files go to obscurio-cli in the same order as to the window; the space after each one
    // also parts the last from --out-dir.
    for (const std::string& p : named) args += shellQuoted(p) + " ";
    ASSERT_TRUE(cliHide(args + "--out-dir " + shellQuoted(cli)));
    expectSameCopies(out, cli);
    keepScreenshot(frame(), "set-saved");
}

TEST_F(SetFlow, PhotosVideosAndBrokenFilesDroppedTogether) {
    // The checks below use positions in this list: 0, 1 and 4 can be opened, 2 is a damaged video
    // and 3 is no video at all.
    const std::vector<std::string> dropped = {photo("obama.jpg"), video("signing.mp4"), video("truncated-nomoov.mp4"),
                                              video("notavideo.mp4"), photo("two_people.jpg")};
    dropFiles(app, dropped, [&] { frame(); });
    ASSERT_EQ(app.set.entries.size(), dropped.size());
    EXPECT_EQ(app.screen, Screen::Review);
    // A quick scan may already have put a file on the review by now, so the waiting picture is
    // taken only when there is still something to wait for.
    if (app.set.shown < 0) keepScreenshot(frame(), "set-waiting");
    ASSERT_TRUE(setSettled());
    frame();
    const SetEntry& broken = app.set.entries[2];
    EXPECT_EQ(broken.state, SetState::Failed);
    EXPECT_FALSE(broken.sentence.empty());
    // Only the first 20 bytes are looked for, so a row that cuts the sentence short still passes.
    EXPECT_TRUE(says(broken.sentence.substr(0, 20))) << "the failure's sentence shows in its row";
    // A file of the wrong kind is Skipped, while the damaged video above is Failed.
    EXPECT_EQ(app.set.entries[3].state, SetState::Skipped);
    for (size_t i : {0u, 1u, 4u}) {
        EXPECT_EQ(app.set.entries[i].state, SetState::Ready) << app.set.entries[i].path;
        EXPECT_GE(app.set.entries[i].faces, 1);
    }
    EXPECT_EQ(app.set.shown, 0);
    keepScreenshot(frame(), "set-dropped");

    // A click on the video's row puts it on the review; its player plays.
    ASSERT_TRUE(clickText("signing.mp4"));
    EXPECT_EQ(app.set.shown, 1);
    EXPECT_EQ(app.file.openedPath, dropped[1]);
    EXPECT_TRUE(app.playerThread.joinable());
    // The result is not checked: this wait only gives the screenshot time to get a picture.
    until([&] { return app.previewTexture != nullptr; }, 30);
    keepScreenshot(frame(), "set-video");
    // The failed and skipped rows can't be opened.
    frame();
    // The click itself succeeds because the name is on the screen; what counts is that the shown
    // file stays at 1.
    ASSERT_TRUE(clickText("truncated-nomoov.mp4"));
    EXPECT_EQ(app.set.shown, 1);
}

TEST_F(SetFlow, EachFileKeepsItsChoicesAndSaveAllWritesThem) {
    // The video comes last and is never clicked, so its copy shows what Save all does with a file
    // nobody reviewed.
    const std::string first = photo("two_people.jpg"), second = photo("obama.jpg"), third = video("signing.mp4");
    dropFiles(app, {first, second, third}, [&] { frame(); });
    ASSERT_TRUE(setSettled());
    frame();
    ASSERT_EQ(app.set.shown, 0);
    ASSERT_GE(app.file.scanned->scan.faces.size(), 2u);
    // A choice is kept by track number, not by position in faces. The same number indexes
    // keepVisible and is what --keep takes further down.
    const int32_t kept = app.file.scanned->scan.faces[1].track;
    toggleFace(app, kept);
    chooseEffect(app, Effect::Pixelate);

    frame();
    ASSERT_TRUE(clickText("obama.jpg"));
    ASSERT_EQ(app.set.shown, 1);
    EXPECT_EQ(app.file.effect, Effect::Pixelate) << "a file opened for the first time starts with the last effect";
    // The effect carries over to a newly opened file but the kept face does not: there is one zero
    // per track, so everybody starts hidden.
    EXPECT_EQ(app.file.keepVisible, std::vector<uint8_t>(app.file.scanned->scan.tracks.size(), 0));
    // A different effect from the first file's, so that a mix-up between the two would show when
    // the first one is opened again.
    chooseEffect(app, Effect::BlackBox);

    frame();
    ASSERT_TRUE(clickText("two_people.jpg"));
    ASSERT_EQ(app.set.shown, 0);
    EXPECT_EQ(app.file.effect, Effect::Pixelate);
    // Guards the index on the next line.
    ASSERT_GT(app.file.keepVisible.size(), size_t(kept));
    EXPECT_EQ(app.file.keepVisible[size_t(kept)], 1);
    // Exactly one entry is set, so coming back has not made any other face visible.
    EXPECT_EQ(std::count(app.file.keepVisible.begin(), app.file.keepVisible.end(), 1), 1);
    frame();
    EXPECT_NE(app.previewTexture, nullptr) << "the picture is made again on return";

    // The video was never on the review: every face hidden, with the effect shown last (Pixelate).
    const std::string out = freshTempDir("set-choices");
    ASSERT_TRUE(saveAllWithKeys(out)) << app.errorDetail;
    const std::string cli = freshTempDir("set-choices-cli");
    // The choices differ from file to file and the options hold for a whole run, so each file gets
    // its own run into the same folder.
    ASSERT_TRUE(cliHide(shellQuoted(first) + " --keep " + std::to_string(kept) + " --effect pixelate --out-dir " +
                        shellQuoted(cli)));
    ASSERT_TRUE(cliHide(shellQuoted(second) + " --effect black --out-dir " + shellQuoted(cli)));
    ASSERT_TRUE(cliHide(shellQuoted(third) + " --effect pixelate --out-dir " + shellQuoted(cli)));
    expectSameCopies(out, cli);
}

TEST_F(SetFlow, AFolderDropMirrorsItsSubfoldersAndIsNeverSavedBesideItsFiles) {
    const std::string root = freshTempDir("set-folder");
    const fs::path trip = fs::path(root) / "trip";
    // A folder without videos or photos must bring up the sentence and leave no set behind.
    fs::create_directories(fs::path(root) / "empty");
    dropFiles(app, {root + "/empty"}, [&] { frame(); });
    frame();
    EXPECT_TRUE(says("There are no videos or photos in " + root + "/empty."));
    EXPECT_FALSE(isSet(app.set));
    // Closes the error card before the next drop.
    pressKey(app, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, [&] { frame(); });

    fs::create_directories(trip / "day2");
    fs::copy_file(photo("obama.jpg"), trip / "a.jpg");
    fs::copy_file(photo("two_people.jpg"), trip / "day2" / "b.jpg");
    // The bytes are a good photo, so only the dot in front of the name can keep it out of the set.
    fs::copy_file(photo("obama.jpg"), trip / ".hidden.jpg");
    dropFiles(app, {trip.string()}, [&] { frame(); });
    ASSERT_EQ(app.set.entries.size(), 2u) << "the walk of obscurio-cli: hidden files left out";
    ASSERT_TRUE(setSettled());

    // Into the folder that holds the dropped one: trip/a.jpg's copy would be trip/a-obscurio.jpg.
    ASSERT_FALSE(saveAllWithKeys(root));
    EXPECT_EQ(app.errorDetail, "The copy of " + (trip / "a.jpg").string() +
                                   " would go beside it. Choose a folder outside the folders you opened.");
    // The card has to be gone before the second save, whose wait would otherwise end at once on
    // the old error.
    pressKey(app, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, [&] { frame(); });
    // The refusal came before anything was written: the folder holds just the three files put
    // there, the hidden one included.
    EXPECT_EQ(filesBelow(trip.string()), (std::vector<std::string>{".hidden.jpg", "a.jpg", "day2/b.jpg"}));

    // This folder lies next to trip, not in it, and copies are mirrored under the dropped folder's
    // own name. So trip/day2/b.jpg goes to out/trip/day2/b-obscurio.jpg, away from its original.
    const std::string out = root + "/out";
    ASSERT_TRUE(saveAllWithKeys(out)) << app.errorDetail;
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"trip/a-obscurio.jpg", "trip/day2/b-obscurio.jpg"}));
    const std::string cli = root + "/cli";
    // The folder is passed instead of its files, because a file named by itself would not be
    // mirrored under trip.
    ASSERT_TRUE(cliHide(shellQuoted(trip.string()) + " --out-dir " + shellQuoted(cli)));
    expectSameCopies(out, cli);
}

TEST_F(SetFlow, CancelStopsTheFileBeingSavedAndLeavesTheRest) {
    // The photo is finished first, the video after it is the one to be stopped, and the last file
    // must never be started.
    const std::vector<std::string> files = {photo("obama.jpg"), video("hamilton.mp4"), video("signing.mp4")};
    dropFiles(app, files, [&] { frame(); });
    ASSERT_TRUE(setSettled());
    frame();
    const std::string out = freshTempDir("set-cancel");
    dialogChooses(out);
    pressKey(app, SDLK_S, SDL_SCANCODE_S, [&] { frame(); }, SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT);
    // savingEntry counts from 0, so 1 is the second file, which the window words as "Saving 2 of
    // 3". Waiting for progress as well makes sure that the file is really being worked on when
    // Cancel is clicked.
    ASSERT_TRUE(until([&] { return app.set.savingEntry.load() == 1 && app.job.jobProgress.load() > 0; }));
    frame();
    EXPECT_TRUE(says("Saving 2 of 3\u2026"));
    ASSERT_TRUE(clickText("Cancel"));
    // A cancelled Save all goes back to the review, not to the Saved screen.
    ASSERT_TRUE(until([&] { return app.screen == Screen::Review; }));
    frame();
    EXPECT_EQ(app.set.entries[0].state, SetState::Saved);
    EXPECT_EQ(app.set.entries[1].state, SetState::Ready) << "the stopped file can be saved again";
    EXPECT_EQ(app.set.entries[2].state, SetState::Ready);
    // The copy finished before Cancel is kept.
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{"obama-obscurio.jpg"}) << "nothing half-written stays";
}

TEST_F(SetFlow, SaveWritesTheShownFileAndMovesToTheNextReady) {
    dropFiles(app, {photo("obama.jpg"), photo("two_people.jpg")}, [&] { frame(); });
    ASSERT_TRUE(setSettled());
    frame();
    ASSERT_EQ(app.set.shown, 0);
    const std::string dir = freshTempDir("set-save-one");
    // Without Shift the dialog asks for one file, so the answer is a file path and the copy takes
    // exactly that name.
    dialogChooses(dir + "/first.jpg");
    pressKey(app, SDLK_S, SDL_SCANCODE_S, [&] { frame(); }, SDL_KMOD_LCTRL);
    // With another file ready, a save ends on the review with the next file shown, so the change
    // of shown is the sign that it is over. The error check keeps a failed save from waiting for
    // the limit.
    ASSERT_TRUE(until([&] { return app.set.shown == 1 || !app.errorDetail.empty(); })) << app.errorDetail;
    EXPECT_EQ(app.screen, Screen::Review);
    EXPECT_EQ(app.set.entries[0].state, SetState::Saved);
    EXPECT_TRUE(fs::exists(dir + "/first.jpg"));

    // The last one saved: nothing is left to review, so the Saved screen counts the set.
    dialogChooses(dir + "/second.jpg");
    pressKey(app, SDLK_S, SDL_SCANCODE_S, [&] { frame(); }, SDL_KMOD_LCTRL);
    ASSERT_TRUE(until([&] { return app.screen == Screen::Saved || !app.errorDetail.empty(); })) << app.errorDetail;
    frame();
    EXPECT_TRUE(says("2 saved, 0 failed"));
    EXPECT_TRUE(fs::exists(dir + "/second.jpg"));
}
