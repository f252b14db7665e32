#pragma once
// Byte-for-byte checks of files a test must leave alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// FNV-1a over the whole file; 0 when it can't be read.
uint64_t fileHash(const std::string& path);

// Remembers a file's hash and checks, when it goes out of scope, that the file
// is still byte for byte what it was.
struct UnchangedFile {
    std::string path;
    uint64_t before;
    explicit UnchangedFile(std::string p) : path(std::move(p)), before(fileHash(path)) {}
    ~UnchangedFile() { EXPECT_EQ(fileHash(path), before) << path << " was changed"; }
};
