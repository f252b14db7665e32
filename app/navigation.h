#pragma once
// app/navigation: the verbs that move the window from one screen to another,
// besides the two that start a job (openPath to Scanning, saveCopyAs to
// Saving): where a job's end leads, the error card put up and taken down, back
// to the review, and "Open another". The screens of ui/ call these and never
// set the screen themselves. Interface thread only.
#include <string>

#include "app/app.h"

// First thing in every frame: collects a job that ended and moves the screen
// on. A scan that finished shows the review (every face hidden, thumbnails
// made, the player started); a failed one the error card over Home. A save
// that finished shows Saved; one that did not goes back to the review, with
// the error card if it failed (in a set, a file's save moves on to the
// next ready file, and Save all shows Saved with its counts). A follow that ended stays on the review.
void finishJob(App& app);

// Puts up the error card; dismissing it goes to `returnTo`. An empty detail
// reads kSomethingWentWrong. Pauses the preview.
void showError(App& app, const std::string& title, const std::string& detail, Screen returnTo);

// "Back" and Escape on the error card: to the screen the error named.
void dismissError(App& app);

// Back to the review after a save that did not finish or from the Saved
// screen: the picture shows the current choices and the preview resumes where
// it was.
void backToReview(App& app);

// "Open another" on the Saved screen: Home, with the open dialog up.
void openAnother(App& app);
