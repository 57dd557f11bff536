#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// Files as the tests read and write them: whole, byte for byte. A file that
// cannot be read or written fails the running test.

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);

// A file of the shared sample texts (Aozora Bunko, code page 932, CR LF).
std::string Fixture(std::string_view name);
// A file of tests/data: results checked by hand.
std::string TestData(std::string_view name);

// Bytes as hex pairs, so that a failed comparison shows which ones differ.
std::string Hex(std::string_view bytes);

// Whether two texts, which may be megabytes long, are the same bytes; when
// not, shows where they part rather than the whole of both.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);
