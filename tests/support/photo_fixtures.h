#pragma once
// Photos as phones and the web leave them, made for a test from a shared photo
// with Debian's tools: ImageMagick (convert), heif-enc, cwebp and webpmux, and
// tools/make_heif.py for what heif-enc cannot write (grids of tiles, rotation
// and mirror, a colour description by code points, depth maps, thumbnails).
// Every file goes to the folder given; each maker returns the file's path and
// fails the test (with the command) when the tool fails.
#include <string>
#include <vector>

// A wide-gamut ICC profile (Adobe RGB 1998's primaries) from icc-profiles-free.
inline const char kWideGamutProfile[] = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Runs a shell command line; false (with the command in the test's output) when it fails.
bool runTool(const std::string& command);

// ImageMagick: `convert SOURCE OPTIONS dir/name`.
std::string convertPhoto(const std::string& dir, const std::string& source, const std::string& options,
                         const std::string& name);
// heif-enc at quality 90 and its fastest setting (an .avif name makes AVIF).
std::string heifEnc(const std::string& dir, const std::string& source, const std::string& name);
// cwebp at quality 90 with the options given (e.g. "-metadata icc").
std::string cwebp(const std::string& dir, const std::string& source, const std::string& options,
                  const std::string& name);
// tools/make_heif.py with its arguments after the output's name.
std::string makeHeif(const std::string& dir, const std::string& name, const std::string& arguments);

// The bytes of a file; empty when it cannot be read.
std::vector<unsigned char> fileBytes(const std::string& path);
