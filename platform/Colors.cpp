#include "platform/Colors.h"

#include <iterator>

namespace {
// Classic system colours ($00BBGGRR), by system colour index.
constexpr TColor SysColors[] = {
    0xC8C8C8, // clScrollBar
    0xA56E3A, // clBackground
    0xD1B499, // clActiveCaption
    0xDBCDBF, // clInactiveCaption
    0xF0F0F0, // clMenu
    0xFFFFFF, // clWindow
    0x646464, // clWindowFrame
    0x000000, // clMenuText
    0x000000, // clWindowText
    0x000000, // clCaptionText
    0xB4B4B4, // clActiveBorder
    0xFCF7F4, // clInactiveBorder
    0xABABAB, // clAppWorkspace
    0xFF9933, // clHighlight
    0xFFFFFF, // clHighlightText
    0xF0F0F0, // clBtnFace
    0xA0A0A0, // clBtnShadow
    0x6D6D6D, // clGrayText
    0x000000, // clBtnText
    0x000000, // clInactiveCaptionText
    0xFFFFFF, // clBtnHighlight
    0x696969, // cl3DDkShadow
    0xE3E3E3, // cl3DLight
    0x000000, // clInfoText
    0xE1FFFF, // clInfoBk
};
} // namespace

TColor ColorToRGB(TColor AColor)
{
    if (AColor < 0) {
        const uint32_t Index = static_cast<uint32_t>(AColor) & 0xFF;
        if ((static_cast<uint32_t>(AColor) & 0x7FFFFF00u) == 0 && Index < std::size(SysColors))
            return SysColors[Index];
        return clBlack;
    }
    if (AColor == clDefault) return clBlack;
    return AColor & 0xFFFFFF;
}
