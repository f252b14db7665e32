#pragma once
// base/sentences: every sentence the program shows, word for word, grouped by
// the flow that shows it. Code and tests use these names, so a test that checks
// a sentence checks the program's own. Sentences with a number or a name in them
// are printf formats (marked "format"). Each is one array, so its address is the
// same in every file that uses it. Constants only; any thread.

// --- Any job, and the error card's titles
inline constexpr char kSomethingWentWrong[] = "Something went wrong.";
inline constexpr char kOutOfMemory[] =
    "There isn't enough memory for this file. Close other programs and try again.";
inline constexpr char kCantOpenTitle[] = "Can't open this file";
inline constexpr char kCouldntSaveTitle[] = "Couldn't save";
inline constexpr char kCouldntFollowTitle[] = "Couldn't follow the box";
inline constexpr char kUntitledErrorTitle[] = "Something went wrong";

// --- Opening a file and scanning it
inline constexpr char kOpensWhichFiles[] = "Obscurio opens MP4, MOV and M4V videos, and JPG and PNG photos.";
inline constexpr char kFileCantBeFoundOrRead[] = "The file can't be found or read.";
inline constexpr char kNoVideoInThisBuild[] = "This build of Obscurio can't open videos. Photos still work.";
inline constexpr char kScanOutOfMemory[] =
    "There isn't enough memory to finish. Close other programs and try again.";
inline constexpr char kFindingFaces[] = "Finding faces\u2026";

// --- Files
inline constexpr char kFileCantBeOpened[] = "The file can't be opened.";
inline constexpr char kFileTooLarge[] = "The file is too large.";
inline constexpr char kFileCantBeRead[] = "The file can't be read.";
inline constexpr char kFileCantBeSavedThere[] =
    "The file couldn't be saved there. If it's open in another program, close it and try again.";

// --- Photos
inline constexpr char kPhotoTooLarge[] = "This photo is too large. Obscurio opens photos up to 100 megapixels.";
inline constexpr char kPhotoCantBeOpened[] = "This photo can't be opened. Obscurio reads JPEG and PNG photos.";
inline constexpr char kPhotoDamaged[] =
    "This photo is damaged or uses a kind of JPEG or PNG that Obscurio can't read.";
inline constexpr char kNoPhotoToSave[] = "There's no photo to save.";
inline constexpr char kCantWriteInFolder[] = "Obscurio can't write in that folder. Choose another place to save.";
inline constexpr char kPhotoCouldntBeSaved[] = "The photo couldn't be saved. Check that the disk has free space.";

// --- Videos: the MP4 index
inline constexpr char kIndexCantOpen[] = "Couldn't open the file.";
inline constexpr char kIndexCantRead[] = "Couldn't read the file.";
inline constexpr char kVideoHasNoIndex[] = "This video is incomplete or damaged (it has no index).";
inline constexpr char kVideoIncomplete[] = "This video is incomplete or damaged.";
inline constexpr char kIndexTooLarge[] = "This video's index is too large.";
inline constexpr char kIndexBroken[] = "This video is damaged (its index is broken).";
inline constexpr char kVideoTooLong[] = "This video is too long.";
inline constexpr char kSampleTableBroken[] = "This video is damaged (its sample table is broken).";

// --- Videos: reading
inline constexpr char kVideoCantBeOpened[] = "Obscurio can't open this video. It may be damaged.";
inline constexpr char kFileHasNoVideo[] = "This file has no video.";
inline constexpr char kVideoTooBig[] = "Videos larger than 4096 x 2304 aren't supported.";
inline constexpr char kVideoCantBeDecoded[] = "Obscurio can't decode this video.";
inline constexpr char kVideoFormatCantBeDecoded[] = "Obscurio can't decode this video's format.";
inline constexpr char kVideoChangesFormat[] = "This video changes format partway through, which isn't supported.";
inline constexpr char kVideoDamaged[] = "This video is damaged and couldn't be read to the end.";
inline constexpr char kFrameCouldntBeDecoded[] = "This video couldn't be decoded.";
inline constexpr char kVideoCantBeSearched[] = "This video can't be searched.";
inline constexpr char kVideoHasNoFrames[] = "This video has no frames.";
// Notes shown under the picture.
inline constexpr char kNoteHdr[] = "This is an HDR video. It will be saved in standard colour.";
inline constexpr char kNoteSoundToAac[] = "The sound will be converted to AAC.";
inline constexpr char kNoteSoundDropped[] =
    "The sound can't be kept: Obscurio can't decode it. The saved video will be silent.";

// --- Saving a copy
inline constexpr char kSaveOverOriginal[] =
    "That's the file you opened. Obscurio never changes the original, so save the copy under a new name.";
inline constexpr char kSaveOutOfMemory[] =
    "There isn't enough memory to save this video. Close other programs and try again.";
inline constexpr char kDiskFull[] = "There isn't enough free disk space to save the video.";
inline constexpr char kVideoCouldntBeSaved[] = "Obscurio couldn't save the video (error %s).";  // format: FFmpeg's text
inline constexpr char kSavingPhoto[] = "Saving the photo\u2026";
inline constexpr char kSavingVideo[] = "Saving the video\u2026";

// --- obscurio-cli over folders
inline constexpr char kNoVideosOrPhotosIn[] = "There are no videos or photos in %s.";     // format: the folder
inline constexpr char kFolderCantBeRead[] = "The folder %s can't be read.";               // format: the folder
inline constexpr char kFolderCantBeMade[] = "The folder %s can't be made.";               // format: the folder
inline constexpr char kCopyWouldReplaceASource[] =
    "%s is one of the files being hidden, so it is left as it is.";                       // format: the copy's path

// --- Progress of a scan or save
inline constexpr char kFrameOfTotal[] = "Frame %s of %s";            // format: two grouped numbers
inline constexpr char kFewSecondsLeft[] = "A few seconds left";
inline constexpr char kSecondsLeft[] = "About %d seconds left";     // format
inline constexpr char kAMinuteLeft[] = "About a minute left";
inline constexpr char kMinutesLeft[] = "About %d minutes left";     // format

// --- The window's home and About screens
inline constexpr char kHomeTagline[] = "Blur every face in a video or photo.";
inline constexpr char kHomePromise[] = "Faces are blurred on this computer. Nothing is uploaded.";
inline constexpr char kAboutBlurb[] =
    "Finds every face in a video or photo and hides it. Everything happens on this computer: your files are "
    "never uploaded.";
