// Helpers shared by the CID font tests.
#pragma once

#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "platform/SysUtils.h"

namespace cidtest {

// Runs AFunc and expects it to raise exactly the class E with exactly AMessage.
template <class E, class F> void ExpectRaises(F AFunc, const std::string& AMessage)
{
    try {
        AFunc();
        ADD_FAILURE() << "no exception, expected: " << AMessage;
    } catch (const Exception& Ex) {
        EXPECT_EQ(typeid(Ex), typeid(E)) << "raised " << typeid(Ex).name() << ": " << Ex.Message();
        EXPECT_EQ(Ex.Message(), AMessage);
    }
}

// A string of the given bytes (which may include zero).
inline std::string Bytes(std::initializer_list<unsigned char> AValues)
{
    return std::string(AValues.begin(), AValues.end());
}

} // namespace cidtest
