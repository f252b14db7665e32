/*
 * Holds the program's text as constant character arrays, so that the code that decides what
 * happened and the code that shows it meet at a name. A failing job body puts a sentence into its
 * Failure, and runJobBody moves it into jobMessage, where the starter reads it once the state is
 * final. A failure sentence must not be empty: runJobBody takes an empty one as a stop when cancel
 * is set, and otherwise puts kSomethingWentWrong in its place. Other texts go straight into titles
 * and progress words, as in windowTitle and timeLeftText. A format's arguments must match it in
 * number, order and type.
 */
#pragma once
// base/sentences: every sentence the program shows, word for word, grouped by
// the flow that shows it. Code and tests use these names, so a test that checks
// a sentence checks the program's own. Sentences with a number or a name in them
// are printf formats (marked "format"). Each is one array, so its address is the
// same in every file that uses it. Constants only; any thread.

// --- Any job, and the error card's titles
inline constexpr char kSomethingWentWrong[] = "Something went wrong.";
// runJobBody uses this when a body throws std::bad_alloc. It serves any kind of job, so it speaks
// of the file and not of a scan or a save.
inline constexpr char kOutOfMemory[] =
    "There isn't enough memory for this file. Close other programs and try again.";
// The titles have no full stop, unlike the sentences: windowTitle puts the card's title in front
// of a dash, as in "Couldn't save — clip.mp4 — Obscurio".
inline constexpr char kCantOpenTitle[] = "Can't open this file";
inline constexpr char kCouldntSaveTitle[] = "Couldn't save";
inline constexpr char kCouldntFollowTitle[] = "Couldn't follow the box";
// windowTitle falls back to this when errorTitle is empty. The words are those of
// kSomethingWentWrong without the full stop, so a change to one belongs in the other.
inline constexpr char kUntitledErrorTitle[] = "Something went wrong";

// --- Opening a file and scanning it
inline constexpr char kOpensWhichFiles[] =
    "Obscurio opens MP4, MOV and M4V videos, and JPG, PNG, HEIC, HEIF, AVIF and WebP photos.";
inline constexpr char kFileCantBeFoundOrRead[] = "The file can't be found or read.";
inline constexpr char kNoVideoInThisBuild[] = "This build of Obscurio can't open videos. Photos still work.";
// A body has to return false with this in its Failure for it to reach the user. If std::bad_alloc
// leaves the body instead, runJobBody reports kOutOfMemory.
inline constexpr char kScanOutOfMemory[] =
    "There isn't enough memory to finish. Close other programs and try again.";
// Also the first part of the window title during a scan. The escape is a single ellipsis
// character, three bytes in UTF-8, and windowTitle joins it to a dash written as raw UTF-8 bytes,
// so the compiler has to encode plain string literals as UTF-8.
inline constexpr char kFindingFaces[] = "Finding faces\u2026";
inline constexpr char kDropToOpen[] = "Drop to open";
// The typed-path prompt, when the system has no file dialog.
inline constexpr char kOpenPromptTitle[] = "Open a file";
// One of three prompts for a typed path (open, save, save all), each made of a title, a message
// and a hint.
inline constexpr char kOpenPromptMessage[] =
    "The system's file dialog isn't available here. Type the full path of a video or photo:";
// An absolute path with an extension, to match the full path that the message asks for.
inline constexpr char kOpenPromptHint[] = "/home/me/Videos/clip.mp4";

// --- Files
inline constexpr char kFileCantBeOpened[] = "The file can't be opened.";
inline constexpr char kFileTooLarge[] = "The file is too large.";
inline constexpr char kFileCantBeRead[] = "The file can't be read.";
inline constexpr char kFileCantBeSavedThere[] =
    "The file couldn't be saved there. If it's open in another program, close it and try again.";
inline constexpr char kTargetIsNotAFile[] =
    "That name belongs to something that isn't a file (a folder, a device, a pipe or a socket). Choose another name.";
// Kept apart from kTargetIsNotAFile because here the name leads to nothing at all, rather than to
// something of the wrong kind.
inline constexpr char kTargetIsABrokenLink[] =
    "That name is a link to a file that doesn't exist. Choose another name.";

// --- Photos
inline constexpr char kPhotoTooLarge[] = "This photo is too large. Obscurio opens photos up to 100 megapixels.";
// The formats are the photo half of the list in kOpensWhichFiles; a format added or dropped has to
// change both.
inline constexpr char kPhotoCantBeOpened[] =
    "This photo can't be opened. Obscurio reads JPEG, PNG, HEIC, HEIF, AVIF and WebP photos.";
// Speaks of JPEG and PNG only. HEIC, AVIF and WebP have their own sentences below, so the right
// choice depends on the format of the photo.
inline constexpr char kPhotoDamaged[] =
    "This photo is damaged or uses a kind of JPEG or PNG that Obscurio can't read.";
inline constexpr char kHeicCantBeDecoded[] = "This HEIC photo is damaged or made in a way that Obscurio can't decode.";
inline constexpr char kAvifCantBeDecoded[] = "This AVIF photo is damaged or made in a way that Obscurio can't decode.";
inline constexpr char kWebpCantBeDecoded[] = "This WebP photo is damaged or made in a way that Obscurio can't decode.";
// Shown under the photo when its colour description has no exact form in a copy.
inline constexpr char kNotePhotoToSrgb[] =
    "This photo's colours can't be carried into a copy as they are. It will be saved in standard colour (sRGB).";
inline constexpr char kNoPhotoToSave[] = "There's no photo to save.";
inline constexpr char kCantWriteInFolder[] = "Obscurio can't write in that folder. Choose another place to save.";
inline constexpr char kPhotoCouldntBeSaved[] = "The photo couldn't be saved. Check that the disk has free space.";

// --- Videos: the MP4 index
inline constexpr char kIndexCantOpen[] = "Couldn't open the file.";
inline constexpr char kIndexCantRead[] = "Couldn't read the file.";
// An MP4 is often written with its index last, so a recording or download that was cut short may
// have none; hence "incomplete" as well as "damaged".
inline constexpr char kVideoHasNoIndex[] = "This video is incomplete or damaged (it has no index).";
inline constexpr char kVideoIncomplete[] = "This video is incomplete or damaged.";
inline constexpr char kIndexTooLarge[] = "This video's index is too large.";
inline constexpr char kIndexBroken[] = "This video is damaged (its index is broken).";
inline constexpr char kVideoTooLong[] = "This video is too long.";
// The sample table is the part of the index that gives the place, size and timing of the frames,
// so this is a narrower finding than kIndexBroken.
inline constexpr char kSampleTableBroken[] = "This video is damaged (its sample table is broken).";

// --- Videos: reading
inline constexpr char kVideoCantBeOpened[] = "Obscurio can't open this video. It may be damaged.";
inline constexpr char kFileHasNoVideo[] = "This file has no video.";
// The limit is part of the words and not an argument, so a new limit must be written here as well
// as where it is checked. The same holds for kVideoTooSmall and for the megapixels in
// kPhotoTooLarge.
inline constexpr char kVideoTooBig[] = "Videos larger than 4096 x 2304 aren't supported.";
inline constexpr char kVideoCantBeDecoded[] = "Obscurio can't decode this video.";
inline constexpr char kVideoFormatCantBeDecoded[] = "Obscurio can't decode this video's format.";
inline constexpr char kVideoChangesFormat[] = "This video changes format partway through, which isn't supported.";
inline constexpr char kVideoDamaged[] = "This video is damaged and couldn't be read to the end.";
inline constexpr char kFrameCouldntBeDecoded[] = "This video couldn't be decoded.";
inline constexpr char kVideoCantBeSearched[] = "This video can't be searched.";
inline constexpr char kVideoHasNoFrames[] = "This video has no frames.";
inline constexpr char kVideoTooSmall[] = "Videos smaller than 2 x 2 aren't supported.";
// Notes shown under the picture.
inline constexpr char kNoteHdr[] = "This is an HDR video. The copy will be HDR too, like the original.";
inline constexpr char kNoteSoundToAac[] = "The sound will be converted to AAC.";
inline constexpr char kNoteSoundDropped[] =
    "The sound can't be kept: Obscurio can't decode it. The saved video will be silent.";
// There is one %s however many tracks are left out, so the caller joins them into one string
// first. The full stop is in the format, so the list should not bring its own.
inline constexpr char kNoteTracksLeftOut[] = "The copy leaves out %s.";  // format: the tracks, listed

// --- Saving a copy
inline constexpr char kSaveOverOriginal[] =
    "That's the file you opened. Obscurio never changes the original, so save the copy under a new name.";
inline constexpr char kSourceChanged[] =
    "The file changed after it was scanned, so the copy could show faces the scan never saw. Open it again.";
inline constexpr char kSaveOutOfMemory[] =
    "There isn't enough memory to save this video. Close other programs and try again.";
inline constexpr char kDiskFull[] = "There isn't enough free disk space to save the video.";
inline constexpr char kVideoCouldntBeSaved[] = "Obscurio couldn't save the video (error %s).";  // format: FFmpeg's text
// windowTitle chooses between this and kSavingVideo by isPhoto(app.file), and puts the file's name
// after it.
inline constexpr char kSavingPhoto[] = "Saving the photo\u2026";
inline constexpr char kSavingVideo[] = "Saving the video\u2026";
inline constexpr char kChooseAnotherName[] = "Choose another name";                  // the refusal's title
// Not a format: it starts with a space so that it can be joined to a name, as in "clip.mp4 already
// exists. Do you want to replace it?" A percent sign in the name then needs no escaping.
inline constexpr char kAlreadyExists[] = " already exists. Do you want to replace it?";  // after the file's name
inline constexpr char kSavePromptTitle[] = "Save as";
inline constexpr char kSavePromptMessage[] =
    "The system's save dialog isn't available here. Type where to save the copy:";
// The sample of kOpenPromptHint with "-obscurio" added, so it suggests a name other than the
// original's, which kSaveOverOriginal asks for.
inline constexpr char kSavePromptHint[] = "/home/me/Videos/clip-obscurio.mp4";
inline constexpr char kSaved[] = "Saved";
inline constexpr char kShowInFolder[] = "Show in folder";
inline constexpr char kOpenAnother[] = "Open another";
inline constexpr char kBackToFaces[] = "Back to faces";

// --- Several files at once (a set)
inline constexpr char kSaveAll[] = "Save all";
inline constexpr char kSaveAllShortcut[] = "Ctrl+Shift+S";
inline constexpr char kSetFiles[] = "%d files";                           // format: how many
// The words for the states of a row. tendSetScan takes a row from Waiting to Scanning; collect
// takes it on to Ready or Failed, or back to Waiting after a stop. The reason for a failure is
// kept separately, in the row's own sentence.
inline constexpr char kSetWaiting[] = "Waiting";
// The doubled percent sign prints as one: 42 gives "Finding faces · 42%". jobProgress counts in
// thousandths, so 420 there has to be passed as 42.
inline constexpr char kSetScanning[] = "Finding faces \u00B7 %d%%";      // format: percent
inline constexpr char kSetReady[] = "Ready";
inline constexpr char kSetFailed[] = "Failed";
inline constexpr char kSetSkipped[] = "Skipped";
// Worded for two or more: 1 would read "1 faces", so one and none have their own words below.
inline constexpr char kSetFaceCount[] = "%d faces";                       // format
inline constexpr char kSetOneFace[] = "1 face";
inline constexpr char kSetNoFaces[] = "No faces";
inline constexpr char kSetKindPhoto[] = "Photo";
inline constexpr char kSetKindVideo[] = "Video";
inline constexpr char kSetFirstScan[] = "Finding faces in the first file\u2026";
inline constexpr char kSetFirstScanNote[] =
    "Each file is shown here as soon as its faces are found. The others are searched meanwhile.";
// Both arguments are ints, so the compiler can't catch them swapped: 3 and then 12 give "Saving 3
// of 12…".
inline constexpr char kSavingAllOf[] = "Saving %d of %d\u2026";           // format: file, files
inline constexpr char kSetSavedCount[] = "%d saved, %d failed";            // format: saved, failed
inline constexpr char kBackToSet[] = "Back to the files";
inline constexpr char kSaveAllPromptTitle[] = "Save all to a folder";
inline constexpr char kSaveAllPromptMessage[] =
    "The system's folder dialog isn't available here. Type the folder to save the copies in:";
inline constexpr char kSaveAllPromptHint[] = "/home/me/Videos/Hidden";
inline constexpr char kCopiesBesideOriginals[] =
    "The copy of %s would go beside it. Choose a folder outside the folders you opened.";  // format: the file

// --- obscurio-cli over folders
inline constexpr char kNoVideosOrPhotosIn[] = "There are no videos or photos in %s.";     // format: the folder
// The path has to be passed as the argument and not built into the format, where a percent sign in
// a folder's name would be read as a conversion.
inline constexpr char kFolderCantBeRead[] = "The folder %s can't be read.";               // format: the folder
inline constexpr char kFolderLeftOut[] =
    "The folder %s can't be read, so the files in it are left out.";                      // format: the folder
inline constexpr char kFolderCantBeMade[] = "The folder %s can't be made.";               // format: the folder
inline constexpr char kCopyWouldReplaceASource[] =
    "%s is one of the files being hidden, so it is left as it is.";                       // format: the copy's path

// --- Progress of a scan or save
inline constexpr char kFrameOfTotal[] = "Frame %s of %s";            // format: two grouped numbers
// For less than 10 seconds. timeLeftText returns it as it is, without formatting, so it must hold
// no conversion.
inline constexpr char kFewSecondsLeft[] = "A few seconds left";
// timeLeftText passes multiples of 5 from 10 to 55 (54 seconds rounds to 55), so the plural fits
// each of them.
inline constexpr char kSecondsLeft[] = "About %d seconds left";     // format
// Covers 55 seconds up to just under 90, which is why the minutes format needs no singular. Like
// kFewSecondsLeft, it is returned unformatted.
inline constexpr char kAMinuteLeft[] = "About a minute left";
// The number is at least 2, because 90 seconds is 1.5 minutes and rounds up.
inline constexpr char kMinutesLeft[] = "About %d minutes left";     // format

// --- The window's home and About screens
inline constexpr char kHomeTagline[] = "Blur every face in a video or photo.";
inline constexpr char kHomePromise[] = "Faces are blurred on this computer. Nothing is uploaded.";
inline constexpr char kAboutBlurb[] =
    "Finds every face in a video or photo and hides it. Everything happens on this computer: your files are "
    "never uploaded.";
// The privacy link's note on the usage event: with the build's usage host
// (format: the host), with no host, and with DO_NOT_TRACK set.
inline constexpr char kUsageNoteFormat[] =
    "When it starts, and once a day while it runs, Obscurio sends %s a note that it is in use: "
    "a random install number made on this computer, the word linux and the build number. "
    "Nothing about your files or faces. To turn it off, set DO_NOT_TRACK=1 before starting Obscurio.";
// An alternative to kUsageNoteFormat, as is the note below. Neither of the two names a host, so
// neither takes an argument.
inline constexpr char kUsageNoteNoHost[] = "This build of Obscurio sends nothing over the network.";
inline constexpr char kUsageNoteDoNotTrack[] = "DO_NOT_TRACK is set, so Obscurio sends nothing over the network.";

// --- The review screen
inline constexpr char kLoadingPreview[] = "Loading the preview\u2026";
inline constexpr char kPreviewCantBeShown[] = "The preview can't be shown, but the video can still be saved.";
// Width comes before height: 4000 and 3000 give "Photo  ·  4000 × 3000". The escapes are a middle
// dot and a multiplication sign.
inline constexpr char kPhotoSummary[] = "Photo  \u00B7  %d \u00D7 %d";         // format: width, height
// The length arrives as finished text, ahead of the two ints: "1:05", 1920 and 1080 give "Video  ·
// 1:05  ·  1920 × 1080".
inline constexpr char kVideoSummary[] = "Video  \u00B7  %s  \u00B7  %d \u00D7 %d";  // format: length, width, height
inline constexpr char kOpenAnotherEllipsis[] = "Open another\u2026";
inline constexpr char kClickToKeep[] = "Click the faces to keep visible. Everyone else is hidden.";
inline constexpr char kOneFace[] = "1 face";
// For counts other than one; kOneFace is the singular, and kNoFacesFound is there for none.
inline constexpr char kFacesCount[] = "%d faces";  // format
inline constexpr char kEveryFaceHidden[] = "Every face is hidden";
inline constexpr char kNoFacesFound[] = "No faces found";
inline constexpr char kAllSmallOrBrief[] = "The faces found are all small or brief, so there are none to pick.";
inline constexpr char kDrawIfMissed[] = "If a face was missed, draw a box over it.";
inline constexpr char kVisibleChip[] = "Visible";
inline constexpr char kHiddenChip[] = "Hidden";
inline constexpr char kVisibleTip[] = "Visible in the saved file. Click to hide this face.";
inline constexpr char kHiddenTip[] = "Hidden. Click to keep this face visible.";
inline constexpr char kOneSmallFace[] = "+1 small or brief face, always hidden";
// Takes the number of small or brief faces alone: 4 gives "+4 small or brief faces, always
// hidden". kOneSmallFace is the form for one.
inline constexpr char kSmallFaces[] = "+%d small or brief faces, always hidden";  // format
inline constexpr char kBoxesYouDrew[] = "Boxes you drew";
inline constexpr char kDrawABox[] = "Draw a box";
inline constexpr char kCancelDrawing[] = "Cancel drawing";
// The line break splits the tip in two. kDrawTipPhoto has no second line because setAnchor starts
// a follow only for a video.
inline constexpr char kDrawTipVideo[] =
    "For a face that wasn't found: drag a box over it on the picture.\nThe box then follows it through the video.";
inline constexpr char kDrawTipPhoto[] = "For a face that wasn't found: drag a box over it on the photo.";
inline constexpr char kHideWith[] = "Hide with";
// Ten characters a name: "Black box" fills nine and its terminating NUL the tenth, so a longer
// name does not compile until the size grows. The position is the link to Effect, so reordering
// one without the other would put the wrong name on an effect.
inline constexpr char kEffectNames[3][10] = {"Blur", "Pixelate", "Black box"};  // in Effect order
inline constexpr char kSaveVideo[] = "Save video\u2026";
inline constexpr char kSavePhoto[] = "Save photo\u2026";

// --- The stage: the preview, the boxes the user draws and their following
inline constexpr char kDragABox[] = "Drag a box over the face to hide it";
// Takes a whole percentage, as kSetScanning does: 37 gives "Following the box… 37%".
inline constexpr char kFollowingPercent[] = "Following the box\u2026 %d%%";  // format
// In a Dear ImGui label the text from ## on is not drawn but counts towards the widget's ID, so
// the visible word can change without touching the suffix.
inline constexpr char kStopFollow[] = "Stop##follow";
inline constexpr char kFollowingShort[] = "Following\u2026";
inline constexpr char kBoxNumber[] = "Box %d";  // format
// The suffixes s, e and d keep the three buttons of a box apart. They are the same for every box,
// so telling one box's buttons from another's takes an ID scope around them.
inline constexpr char kStartsHere[] = "Starts here##s";
inline constexpr char kEndsHere[] = "Ends here##e";
inline constexpr char kDeleteBox[] = "Delete box##d";
