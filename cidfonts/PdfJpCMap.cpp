/*
 * Maps a byte position in a Shift-JIS string to a CID through one of two range tables. Each entry
 * point classifies the byte and calls CidRangeLookup, which builds a one- or two-byte code and
 * returns the CID of the first row holding it.
 */
#include "cidfonts/PdfJpCMap.h"

#include "cidfonts/PdfJpCMapTables.inc"

namespace {

// The classification of the byte at the 1-based Index; positions outside S are left to the lookup to refuse.
TMbcsByteType ClassifyAt(const std::string& S, int32_t Index)
{
    // Outside S the class does not matter, since CidRangeLookup checks the same bounds first and
    // raises.
    if (Index < 1 || static_cast<size_t>(Index) > S.size()) return mbSingleByte;
    return ByteType(S, static_cast<size_t>(Index - 1));
}

} // namespace

int32_t CidRangeLookup(std::span<const TPdfCidRange> ATable, const std::string& S, int32_t Index,
                       TMbcsByteType AByteType, const char* AOperation)
{
    if (Index < 1 || static_cast<size_t>(Index) > S.size())
        throw EPdfInvalidValue(std::string(AOperation) + " --index out of range.");
    const auto Byte = [&S](int32_t APos) { return static_cast<int32_t>(static_cast<uint8_t>(S[APos - 1])); };

    int32_t Code;
    switch (AByteType) {
    case mbTrailByte:
        return -1;
    case mbLeadByte:
        if (static_cast<size_t>(Index) >= S.size())
            throw EPdfInvalidValue(std::string(AOperation) + " --index out of range.");
        // A lead byte 136 followed by 159 gives code 136 * 256 + 159 = 34975; a single byte is its
        // own value, 0..255.
        Code = Byte(Index) * 256 + Byte(Index + 1);
        break;
    default:
        Code = Byte(Index);
        break;
    }
    for (const TPdfCidRange& Row : ATable)
        if (Row.CFrom <= Code && Code <= Row.CTo) return Code - Row.CFrom + Row.CRange;
    return 0;
}

int32_t CharToCMap_90ms_RKSJ_H(const std::string& S, int32_t Index)
{
    return CidRangeLookup(CMAP_90MS_RKSJ_H, S, Index, ClassifyAt(S, Index), "CharToCMap_90ms_RKSJ_H");
}

int32_t CharToCMap_90msp_RKSJ_H(const std::string& S, int32_t Index)
{
    return CidRangeLookup(CMAP_90MSP_RKSJ_H, S, Index, ClassifyAt(S, Index), "CharToCMap_90msp_RKSJ_H");
}
