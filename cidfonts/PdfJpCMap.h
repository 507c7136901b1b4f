// The Japanese CMap lookups: code ranges of the predefined CMaps 90ms-RKSJ-H and 90msp-RKSJ-H.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "pdf/PdfTypes.h"

// The codes CFrom to CTo (both included) map to the CIDs CRange, CRange + 1, ...
struct TPdfCidRange {
    int32_t CFrom;
    int32_t CTo;
    int32_t CRange;
};

// Shift-JIS with the Microsoft extensions, horizontal, in the CMap's own order.
extern const std::array<TPdfCidRange, 171> CMAP_90MS_RKSJ_H;
// The same with the Roman codes 20..7D on the proportional CIDs from 1.
extern const std::array<TPdfCidRange, 171> CMAP_90MSP_RKSJ_H;

// The CID of the character at the 1-based Index of S over CMAP_90MS_RKSJ_H (-1 for a trail byte).
int32_t CharToCMap_90ms_RKSJ_H(const std::string& S, int32_t Index);
// The same over CMAP_90MSP_RKSJ_H.
int32_t CharToCMap_90msp_RKSJ_H(const std::string& S, int32_t Index);

// The lookup behind both, with the byte at Index classified as AByteType: the code is that byte, or
// with its successor for a lead byte; -1 for a trail byte; 0 when no row holds the code. Raises
// EPdfInvalidValue "<AOperation> --index out of range." when Index, or a lead byte's successor, lies
// outside S.
int32_t CidRangeLookup(std::span<const TPdfCidRange> ATable, const std::string& S, int32_t Index,
                       TMbcsByteType AByteType, const char* AOperation);
