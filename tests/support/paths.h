#pragma once
#include <string>

// The shared folder with the model and test media (read-only in CI).
std::string sharedPath(const std::string& relative);
// A path inside the build folder, for files the tests make.
std::string buildPath(const std::string& relative);
// A fresh, empty folder under the build folder for one test; removed at exit.
std::string freshTempDir(const std::string& name);
