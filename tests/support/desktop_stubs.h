#pragma once
// Stand-ins for the desktop around the window: the shared zenity stub as the
// file dialog (it "chooses" $ZENITY_STUB_PICK, or cancels when that is unset)
// and an xdg-open that writes down each address it is asked to open. Both sit
// in one folder put first on PATH; the test process's environment is changed.
#include <string>

struct DesktopStubs {
    std::string dir;        // the folder on PATH
    std::string dialogLog;  // the arguments of the last dialog
    std::string openLog;    // one address a line, in order
};

// A fresh stub folder for one test, first on PATH, with the dialog answering
// through zenity (no portal).
DesktopStubs installDesktopStubs(const std::string& name);
// What the next dialog chooses; an empty path makes it cancel.
void dialogChooses(const std::string& path);
// No dialog can be shown from now on: zenity is taken off PATH.
void removeDialogs(const DesktopStubs& stubs);
// The addresses xdg-open was asked to open, once `count` have arrived (the
// opener runs in the background), or what arrived within a few seconds.
std::string openedAddresses(const DesktopStubs& stubs, int count);
