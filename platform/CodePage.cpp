/*
 * Converts between UTF-8 and Windows-1250 through a 256-entry table built once, on first use, from
 * iconv. Utf8ToWin1250 decodes code points with NextCodePoint and looks each up in the reverse
 * map. Win1250ToUtf8 maps each byte through the forward array and encodes it with AppendUtf8.
 * IsValidUtf8 walks the input one Utf8SequenceLength at a time.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <array>
#include <unordered_map>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code point of every Windows-1250 byte, read once from iconv.
struct TWin1250Table {
    std::array<char32_t, 256> ToUnicode{};
    std::unordered_map<char32_t, unsigned char> FromUnicode;

    TWin1250Table()
    {
        // If iconv cannot open this pair, every byte from 128 up stays U+FFFD, so only ASCII
        // converts.
        iconv_t Cd = iconv_open("UTF-32LE", "WINDOWS-1250");
        for (int B = 0; B < 256; ++B) {
            ToUnicode[B] = B < 128 ? static_cast<char32_t>(B) : kReplacement;
            if (B >= 128 && Cd != reinterpret_cast<iconv_t>(-1)) {
                char In = static_cast<char>(B);
                unsigned char Out[4] = {};
                char* InP = &In;
                auto* OutP = reinterpret_cast<char*>(Out);
                size_t InLeft = 1, OutLeft = 4;
                // Resets the conversion state so that each byte converts on its own.
                iconv(Cd, nullptr, nullptr, nullptr, nullptr);
                // OutLeft reaching 0 means exactly one four-byte little-endian code point was
                // written.
                if (iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) != static_cast<size_t>(-1) && OutLeft == 0)
                    ToUnicode[B] =
                        Out[0] | (Out[1] << 8) | (Out[2] << 16) | (static_cast<char32_t>(Out[3]) << 24);
            }
            // U+FFFD is never a key, so broken input and unknown characters both come out as '?'.
            if (ToUnicode[B] != kReplacement)
                FromUnicode.emplace(ToUnicode[B], static_cast<unsigned char>(B));
        }
        if (Cd != reinterpret_cast<iconv_t>(-1)) iconv_close(Cd);
    }
};

const TWin1250Table& Table()
{
    // A function-local static is built once, on the first call.
    static const TWin1250Table T;
    return T;
}

// Decodes one UTF-8 sequence at S[I]; advances I; returns kReplacement for a broken one.
char32_t NextCodePoint(std::string_view S, size_t& I)
{
    const auto B0 = static_cast<unsigned char>(S[I++]);
    if (B0 < 0x80) return B0;
    // Len counts continuation bytes. For example, C5 A1 gives Len 1 and CP 0x05, then (0x05 << 6)
    // | 0x21 = 0x161.
    int Len = 0;
    char32_t CP = 0;
    if ((B0 & 0xE0) == 0xC0) {
        Len = 1;
        CP = B0 & 0x1F;
    } else if ((B0 & 0xF0) == 0xE0) {
        Len = 2;
        CP = B0 & 0x0F;
    } else if ((B0 & 0xF8) == 0xF0) {
        Len = 3;
        CP = B0 & 0x07;
    } else
        return kReplacement;
    for (int K = 0; K < Len; ++K) {
        if (I >= S.size() || (static_cast<unsigned char>(S[I]) & 0xC0) != 0x80) return kReplacement;
        CP = (CP << 6) | (static_cast<unsigned char>(S[I++]) & 0x3F);
    }
    static const char32_t Min[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and
    // surrogates.
    if (CP < Min[Len] || CP > 0x10FFFF || (CP >= 0xD800 && CP <= 0xDFFF)) return kReplacement;
    return CP;
}

void AppendUtf8(std::string& Out, char32_t CP)
{
    if (CP < 0x80) {
        Out += static_cast<char>(CP);
    } else if (CP < 0x800) {
        Out += static_cast<char>(0xC0 | (CP >> 6));
        Out += static_cast<char>(0x80 | (CP & 0x3F));
    } else if (CP < 0x10000) {
        Out += static_cast<char>(0xE0 | (CP >> 12));
        Out += static_cast<char>(0x80 | ((CP >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (CP & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (CP >> 18));
        Out += static_cast<char>(0x80 | ((CP >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((CP >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (CP & 0x3F));
    }
}

} // namespace

std::string Utf8ToWin1250(std::string_view AUtf8)
{
    const auto& T = Table();
    std::string Out;
    Out.reserve(AUtf8.size());
    for (size_t I = 0; I < AUtf8.size();) {
        const char32_t CP = NextCodePoint(AUtf8, I);
        if (CP < 0x80) {
            Out += static_cast<char>(CP);
            continue;
        }
        const auto It = T.FromUnicode.find(CP);
        Out += It == T.FromUnicode.end() ? '?' : static_cast<char>(It->second);
    }
    return Out;
}

std::string Win1250ToUtf8(std::string_view ABytes)
{
    const auto& T = Table();
    std::string Out;
    // Each table value is one code point, so a byte needs at most four output bytes. Twice the
    // input size is only a first guess.
    Out.reserve(ABytes.size() * 2);
    for (char C : ABytes)
        AppendUtf8(Out, T.ToUnicode[static_cast<unsigned char>(C)]);
    return Out;
}

bool IsValidUtf8(std::string_view ABytes)
{
    for (size_t I = 0; I < ABytes.size();) {
        // A zero length, from a broken sequence, ends the check at once.
        const size_t Length = Utf8SequenceLength(ABytes.substr(I));
        if (Length == 0) return false;
        I += Length;
    }
    return true;
}

size_t Utf8SequenceLength(std::string_view ABytes)
{
    if (ABytes.empty()) return 0;
    size_t I = 0;
    const char32_t CP = NextCodePoint(ABytes, I);
    // A broken sequence decodes as the replacement character too, but is not its three bytes.
    if (CP == kReplacement && ABytes.substr(0, I) != "\xEF\xBF\xBD") return 0;
    return I;
}
