// Conversion between UTF-8 and the Windows-1250 bytes that PDF text strings carry.
#pragma once

#include <string>
#include <string_view>

// UTF-8 text to Windows-1250 bytes; a character the code page lacks becomes '?'.
std::string Utf8ToWin1250(std::string_view AUtf8);
// Windows-1250 bytes to UTF-8; the five bytes the code page leaves undefined become U+FFFD.
std::string Win1250ToUtf8(std::string_view ABytes);
// Whether ABytes is well-formed UTF-8.
bool IsValidUtf8(std::string_view ABytes);
// The length of the well-formed UTF-8 sequence that ABytes begins with (1 to 4); 0 when it begins with
// none or is empty.
size_t Utf8SequenceLength(std::string_view ABytes);
