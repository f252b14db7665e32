#pragma once
// app/set_scan: the set's background scan. One file at a time, in list order,
// on a thread of its own (not the App's job thread), so the review, the
// player and a follow or save of the shown file go on meanwhile. Interface
// thread only; only the scan body runs on the scan thread.
#include "app/app.h"

// Collects a scan that ended (its row becomes Ready, Failed, or Waiting again
// after a stop) and starts the next Waiting row, unless Save all runs. Every
// frame.
void tendSetScan(App& app);

// Stops a running background scan and waits for it; its row goes back to
// Waiting.
void stopSetScan(App& app);

// Lets go of the set: stops its scan and forgets its rows. The file on the
// review is openPath's to release.
void closeSet(App& app);

// A scan's output as a file off the review keeps it: the faces, their
// thumbnails and tracks, without the decoded photo and the review's still,
// which rebuildPictures makes again when the file comes back.
std::shared_ptr<const ScanOutput> slimScan(const ScanOutput& out);

// The decoded photo and the review's still of a photo slimmed by slimScan,
// read again from the file; a video's still is the player's first frame, so
// a video is returned as it is. False with why when the photo can't be read.
bool rebuildPictures(const std::string& path, std::shared_ptr<const ScanOutput>& scanned, Failure& failure);
