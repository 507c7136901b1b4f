// Helpers shared by the CID font tests.
#pragma once

#include <initializer_list>
#include <string>

namespace cidtest {

// A string of the given bytes (which may include zero).
inline std::string Bytes(std::initializer_list<unsigned char> AValues)
{
    return std::string(AValues.begin(), AValues.end());
}

} // namespace cidtest
