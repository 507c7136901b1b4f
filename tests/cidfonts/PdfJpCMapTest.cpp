// The Japanese CMap tables and the lookups over them.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "cidfonts/PdfJpCMap.h"
#include "platform/SysUtils.h"
#include "tests/TestSupport.h"
#include "tests/cidfonts/CidTestUtil.h"

using cidtest::Bytes;
using testsupport::ExpectRaises;

namespace {

// The code as the byte string a CMap orders by: one byte below 0x100, else two.
std::string CodeBytes(int32_t ACode)
{
    // Single-byte codes become one char, and the others become the lead byte then the trail byte,
    // so 0x8140 gives \x81\x40. std::string compares chars as unsigned values, so these strings
    // sort the way the raw bytes would.
    if (ACode < 0x100) return std::string(1, static_cast<char>(ACode));
    return {static_cast<char>(ACode >> 8), static_cast<char>(ACode & 0xFF)};
}

// One expected row: its index in the table, its first and last code, and the CID given to its
// first code.
struct TRowCase {
    int Row;
    int32_t From;
    int32_t To;
    int32_t Cid;
};

// Rows whose values identify the table; row 0 is that of 90ms-RKSJ-H.
constexpr TRowCase TELLING_ROWS[] = {
    {0, 0x20, 0x7D, 231},        {1, 0x7E, 0x7E, 631},        {2, 0x8140, 0x817E, 633},
    {3, 0x8180, 0x81AC, 696},    {4, 0x81B8, 0x81BF, 741},    {5, 0x81C8, 0x81CE, 749},
    {6, 0x81DA, 0x81E8, 756},    {7, 0x81F0, 0x81F7, 771},    {8, 0x81FC, 0x81FC, 779},
    {9, 0x824F, 0x8258, 780},    {10, 0x8260, 0x8279, 790},   {11, 0x8281, 0x829A, 816},
    {12, 0x829F, 0x82F1, 842},   {13, 0x8340, 0x837E, 925},   {14, 0x8380, 0x8396, 988},
    {15, 0x839F, 0x83B6, 1011},  {16, 0x83BF, 0x83D6, 1035},  {17, 0x8440, 0x8460, 1059},
    {18, 0x8470, 0x847E, 1092},  {19, 0x8480, 0x8491, 1107},  {20, 0x849F, 0x849F, 7479},
    {21, 0x84A0, 0x84A0, 7481},  {122, 0x9F80, 0x9FFC, 5375}, {123, 0xA0, 0xDF, 326},
    {146, 0xEAA3, 0xEAA4, 8284}, {149, 0xEDB4, 0xEDB4, 1993}, {154, 0xEEF9, 0xEEF9, 751},
    {170, 0xFC40, 0xFC4B, 8706},
};

// Each listed row must hold exactly these bounds and this starting CID. SCOPED_TRACE puts the row
// index into any failure message.
TEST(JpCMapTable, TellingRows)
{
    for (const TRowCase& C : TELLING_ROWS) {
        SCOPED_TRACE("row " + std::to_string(C.Row));
        const TPdfCidRange& R = CMAP_90MS_RKSJ_H[C.Row];
        EXPECT_EQ(R.CFrom, C.From);
        EXPECT_EQ(R.CTo, C.To);
        EXPECT_EQ(R.CRange, C.Cid);
    }
}

// Only the start CID of row 0 differs: 1 in the proportional table against 231. The loop runs over
// the length of CMAP_90MS_RKSJ_H and indexes both tables with it, so the proportional table needs
// at least as many rows.
TEST(JpCMapTable, ProportionalTableDiffersOnlyInRowZero)
{
    EXPECT_EQ(CMAP_90MSP_RKSJ_H[0].CFrom, 0x20);
    EXPECT_EQ(CMAP_90MSP_RKSJ_H[0].CTo, 0x7D);
    EXPECT_EQ(CMAP_90MSP_RKSJ_H[0].CRange, 1);
    for (size_t I = 1; I < CMAP_90MS_RKSJ_H.size(); ++I) {
        SCOPED_TRACE("row " + std::to_string(I));
        EXPECT_EQ(CMAP_90MSP_RKSJ_H[I].CFrom, CMAP_90MS_RKSJ_H[I].CFrom);
        EXPECT_EQ(CMAP_90MSP_RKSJ_H[I].CTo, CMAP_90MS_RKSJ_H[I].CTo);
        EXPECT_EQ(CMAP_90MSP_RKSJ_H[I].CRange, CMAP_90MS_RKSJ_H[I].CRange);
    }
}

TEST(JpCMapTable, RowsAreDisjointInByteStringOrder)
{
    for (size_t I = 0; I < CMAP_90MS_RKSJ_H.size(); ++I) {
        SCOPED_TRACE("row " + std::to_string(I));
        const TPdfCidRange& R = CMAP_90MS_RKSJ_H[I];
        EXPECT_LE(R.CFrom, R.CTo);
        // One-byte and two-byte codes never share a row, and a two-byte row never spans two lead
        // bytes.
        EXPECT_EQ(R.CFrom < 0x100, R.CTo < 0x100) << "a row mixes one- and two-byte codes";
        if (R.CFrom >= 0x100) {
            EXPECT_EQ(R.CFrom >> 8, R.CTo >> 8) << "a row crosses a lead byte";
        }
        if (I > 0) {
            // Rows must rise strictly in byte-string order, not in numeric order. Row 122 ends at
            // 0x9FFC and row 123 starts at 0xA0. That start is numerically smaller, but it comes
            // later as bytes because 0xA0 > 0x9F.
            EXPECT_LT(CodeBytes(CMAP_90MS_RKSJ_H[I - 1].CTo), CodeBytes(R.CFrom));
        }
    }
}

// Where the runs of rows between the telling ones lie.
TEST(JpCMapTable, RowBlocks)
{
    const auto& T = CMAP_90MS_RKSJ_H;
    // Rows 20 to 51 are 32 rows of one code each, running from 0x849F up to 0x84BE.
    for (int I = 20; I <= 51; ++I) { // the line-drawing characters, one code per row
        EXPECT_EQ(T[I].CFrom, 0x849F + (I - 20)) << "row " << I;
        EXPECT_EQ(T[I].CTo, T[I].CFrom) << "row " << I;
    }
    // Bounds of the runs between the telling rows: 52..75, the single row 76, 77..122, 124..145,
    // and from 147 on.
    EXPECT_EQ(T[52].CFrom, 0x8740);
    EXPECT_EQ(T[75].CTo, 0x879C);
    EXPECT_EQ(T[76].CFrom, 0x889F);
    EXPECT_EQ(T[76].CTo, 0x88FC);
    EXPECT_EQ(T[122].CTo, 0x9FFC);
    EXPECT_EQ(T[124].CFrom, 0xE040);
    EXPECT_EQ(T[145].CTo, 0xEAA2);
    EXPECT_EQ(T[147].CFrom, 0xED40);
    // Kanji rows come in pairs xx40..xx7E, xx80..xxFC, but for 889F..88FC and 9840..9872, 989F..98FC.
    for (int I = 77; I <= 122; ++I) {
        SCOPED_TRACE("row " + std::to_string(I));
        const int32_t Lead = T[I].CFrom >> 8;
        // Lead byte 0x98 is the one lead in this run whose two rows are 9840..9872 and 989F..98FC
        // instead of the usual halves.
        if (Lead == 0x98) {
            EXPECT_TRUE((T[I].CFrom == 0x9840 && T[I].CTo == 0x9872) ||
                        (T[I].CFrom == 0x989F && T[I].CTo == 0x98FC));
        } else if ((T[I].CFrom & 0xFF) == 0x40) {
            EXPECT_EQ(T[I].CTo & 0xFF, 0x7E);
        } else {
            EXPECT_EQ(T[I].CFrom & 0xFF, 0x80);
            EXPECT_EQ(T[I].CTo & 0xFF, 0xFC);
        }
    }
    for (int I = 124; I <= 145; ++I) {
        SCOPED_TRACE("row " + std::to_string(I));
        // Rows 124 to 145 pair up under lead bytes 0xE0 to 0xEA. Even offsets take xx40..xx7E and
        // odd ones take xx80..xxFC. The exception is row 145, which ends at 0xEAA2, just before
        // row 146 starts at 0xEAA3.
        const bool Low = (I - 124) % 2 == 0;
        EXPECT_EQ(T[I].CFrom >> 8, 0xE0 + (I - 124) / 2);
        EXPECT_EQ(T[I].CFrom & 0xFF, Low ? 0x40 : 0x80);
        EXPECT_EQ(T[I].CTo & 0xFF, Low ? 0x7E : (I == 145 ? 0xA2 : 0xFC));
    }
}

// Expected CIDs for one byte under each of the two tables. A 0 means the byte falls in no
// single-byte row.
struct TLookupCase {
    unsigned char Byte;
    int32_t Cid;  // over 90ms-RKSJ-H
    int32_t PCid; // over 90msp-RKSJ-H
};

// Every byte a single-byte character, as this system classifies them.
constexpr TLookupCase SINGLE_BYTES[] = {
    {0x00, 0, 0},     {0x1F, 0, 0},     {0x20, 231, 1}, {0x41, 264, 34}, {0x7D, 324, 94},
    {0x7E, 631, 631}, {0x7F, 0, 0},     {0x80, 0, 0},   {0x9F, 0, 0},    {0xA0, 326, 326},
    {0xA1, 327, 327}, {0xDF, 389, 389}, {0xE0, 0, 0},   {0xFF, 0, 0},
};

TEST(JpCMapLookup, SingleBytes)
{
    for (const TLookupCase& C : SINGLE_BYTES) {
        SCOPED_TRACE("byte " + std::to_string(C.Byte));
        // The byte sits between two others and is looked up at position 2; positions are 1-based,
        // as the out-of-range test shows. For 0x41, row 0 gives 231 + (0x41 - 0x20) = 264, and the
        // proportional table gives 1 + 33 = 34.
        const std::string S = Concatenated({"x", Bytes({C.Byte}), "y"});
        EXPECT_EQ(CharToCMap_90ms_RKSJ_H(S, 2), C.Cid);
        EXPECT_EQ(CharToCMap_90msp_RKSJ_H(S, 2), C.PCid);
    }
}

TEST(JpCMapLookup, LeadAndTrailBytes)
{
    const std::string S = Bytes({0x82, 0xA0});
    // A lead byte at position 1 looks up the two-byte code 0x82A0. Row 12 starts at 0x829F with
    // CID 842, so the result is 842 + 1 = 843. Looking up the trail byte on its own gives -1.
    EXPECT_EQ(CidRangeLookup(CMAP_90MS_RKSJ_H, S, 1, mbLeadByte, "Op"), 843);
    EXPECT_EQ(CidRangeLookup(CMAP_90MS_RKSJ_H, S, 2, mbTrailByte, "Op"), -1);
    // Inside the lead byte's block but in no row.
    EXPECT_EQ(CidRangeLookup(CMAP_90MS_RKSJ_H, Bytes({0x82, 0x40}), 1, mbLeadByte, "Op"), 0);
    // 0xFC4B is the last code of row 170, so the CID is 8706 + (0xFC4B - 0xFC40) = 8706 + 11.
    EXPECT_EQ(CidRangeLookup(CMAP_90MS_RKSJ_H, Bytes({0xFC, 0x4B}), 1, mbLeadByte, "Op"), 8706 + 11);
    // The single code of a row of one, and the byte-string neighbours of the A0..DF row.
    EXPECT_EQ(CidRangeLookup(CMAP_90MS_RKSJ_H, Bytes({0xEE, 0xF9}), 1, mbLeadByte, "Op"), 751);
    // 0x9FFC - 0x9F80 = 0x7C steps into row 122, which the proportional table shares unchanged.
    EXPECT_EQ(CidRangeLookup(CMAP_90MSP_RKSJ_H, Bytes({0x9F, 0xFC}), 1, mbLeadByte, "Op"), 5375 + 0x7C);
}

TEST(JpCMapLookup, PositionsOutsideTheTextRaise)
{
    // Position 0 and one past the end both raise, and the message starts with the function's own
    // name.
    ExpectRaises<EPdfInvalidValue>([] { CharToCMap_90ms_RKSJ_H("A", 0); },
                                   "CharToCMap_90ms_RKSJ_H --index out of range.");
    ExpectRaises<EPdfInvalidValue>([] { CharToCMap_90ms_RKSJ_H("A", 2); },
                                   "CharToCMap_90ms_RKSJ_H --index out of range.");
    ExpectRaises<EPdfInvalidValue>([] { CharToCMap_90msp_RKSJ_H("", 1); },
                                   "CharToCMap_90msp_RKSJ_H --index out of range.");
    // A lead byte whose second byte is missing.
    ExpectRaises<EPdfInvalidValue>(
        [] {
            // 0x82 at the last position needs a trail byte beyond the text. The message is
            // prefixed with the name passed in, here Op.
            CidRangeLookup(CMAP_90MS_RKSJ_H, Bytes({0x41, 0x82}), 2, mbLeadByte, "Op");
        },
        "Op --index out of range.");
}

} // namespace
