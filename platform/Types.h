// Points and rectangles in whole pixels, as the report layer and the design views measure them.
#pragma once

#include <cstdint>

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

// A rectangle by its edges; Right and Bottom lie just outside it (width = Right - Left).
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

inline TPoint Point(int32_t AX, int32_t AY)
{
    return TPoint{AX, AY};
}
// The rectangle with the given edges.
inline TRect Rect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom)
{
    return TRect{ALeft, ATop, ARight, ABottom};
}
// The rectangle with the given top-left corner and size.
inline TRect Bounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight)
{
    return TRect{ALeft, ATop, ALeft + AWidth, ATop + AHeight};
}
