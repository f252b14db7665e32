#pragma once
// ping/install_id: the install identity, a UUID version 7 made once per user
// account and kept in <config folder>/<product>/analytics_install as its 36
// characters with no line end. Called on the usage thread only; owns that file.
#include <cstdint>
#include <string>

inline constexpr size_t kInstallIdLength = 36;

// $XDG_CONFIG_HOME, else $HOME/.config; empty when neither names an absolute folder.
std::string configFolder();

// The identity for a time (ms since 1970 UTC) and 10 random bytes: the time's
// low 48 bits big-endian, then version 7 and the RFC 9562 variant over the
// random bits, in lower-case 8-4-4-4-12 hexadecimal.
std::string formatInstallId(int64_t nowMs, const uint8_t random[10]);

// The stored identity when its first line is exactly 36 characters; otherwise
// a new one made at `nowMs`, written over the file (a failed write is ignored)
// and returned. Empty when there is no config folder or no random source.
std::string installId(const std::string& product, int64_t nowMs);
