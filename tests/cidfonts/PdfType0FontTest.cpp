// The Type 0 font base: width ranges read from the W array, and measuring through a lookup.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cidfonts/PdfJpCMap.h"
#include "cidfonts/PdfType0Font.h"
#include "pdf/PdfXref.h"
#include "tests/TestSupport.h"

using testsupport::ExpectRaises;

namespace {

// Adds nothing to TPdfType0Font; the tests construct and call this type.
class TTestType0Font : public TPdfType0Font {};

// A Type 0 font dictionary with its descendant and descriptor, registered with its own table, and a font.
struct TFontObjects {
    // Builds the chain Font -> DescendantFonts[Descendant] -> FontDescriptor, with DW 1000 and
    // MissingWidth 500, the values that the width fallbacks below return. W is left out until
    // Load.
    TFontObjects()
    {
        Font = Register(std::make_unique<TPdfDictionary>(&Xref));
        Descendant = Register(std::make_unique<TPdfDictionary>(&Xref));
        Descriptor = Register(std::make_unique<TPdfDictionary>(&Xref));
        auto Descendants = std::make_unique<TPdfArray>(&Xref);
        Descendants->AddItem(Descendant);
        Font->AddItem("DescendantFonts", std::move(Descendants));
        Descendant->AddNumberItem("DW", 1000);
        Descendant->AddItem("FontDescriptor", Descriptor);
        Descriptor->AddNumberItem("MissingWidth", 500);
    }

    // Hands the dictionary to Xref.AddObject and releases the unique_ptr, returning the raw
    // pointer that the fixture keeps.
    TPdfDictionary* Register(std::unique_ptr<TPdfDictionary> ADic)
    {
        Xref.AddObject(ADic.get());
        return ADic.release();
    }

    // Sets W from the builder and attaches the font dictionary.
    void Load(const std::function<void(TPdfArray&)>& ABuild)
    {
        // W is built with no table. Adding it under a key already present takes the new value, so
        // W can be set again on the same Descendant.
        auto W = std::make_unique<TPdfArray>(nullptr);
        ABuild(*W);
        Descendant->AddItem("W", std::move(W));
        // SetData reads the dictionaries at this moment; later edits to them are not seen unless
        // SetData runs again.
        Type0.SetData(Font);
    }

    // Num appends a bare integer; Nums appends a nested integer array, which is the list form of a
    // W entry.
    static void Num(TPdfArray& A, int32_t V) { A.AddItem(std::make_unique<TPdfNumber>(V)); }
    static void Nums(TPdfArray& A, std::initializer_list<int32_t> V)
    {
        A.AddItem(TPdfArray::CreateNumArray(nullptr, V));
    }

    // One width item flattened for comparison; the defaulted == lets EXPECT_EQ compare whole
    // vectors of them.
    struct TRange {
        int32_t From, To;
        uint16_t Width;
        bool operator==(const TRange&) const = default;
    };
    std::vector<TRange> Ranges() const
    {
        std::vector<TRange> R;
        for (const TPdfCIDWidthItem& I : Type0.GetWidthItems())
            R.push_back({I.StrCID(), I.EndCID(), I.Width()});
        return R;
    }

    TPdfXref Xref;
    TPdfDictionary* Font;
    TPdfDictionary* Descendant;
    TPdfDictionary* Descriptor;
    // Type0 is declared last, so it is destroyed before Xref and the dictionaries it was given.
    TTestType0Font Type0;
};

class Type0FontTest : public ::testing::Test, protected TFontObjects {};

TEST_F(Type0FontTest, RangeForm)
{
    Load([](TPdfArray& W) {
        Num(W, 231);
        Num(W, 631);
        Num(W, 500);
    });
    // The range form "c_first c_last w" gives one item, inclusive at both ends. CIDs outside it
    // measure 0.
    EXPECT_EQ(Ranges(), (std::vector<TRange>{{231, 631, 500}}));
    EXPECT_EQ(Type0.CIDWidth(231), 500);
    EXPECT_EQ(Type0.CIDWidth(300), 500);
    EXPECT_EQ(Type0.CIDWidth(631), 500);
    EXPECT_EQ(Type0.CIDWidth(230), 0);
    EXPECT_EQ(Type0.CIDWidth(632), 0);
    EXPECT_EQ(Type0.GetData(), Font);
    EXPECT_EQ(Type0.GetDW(), 1000);
    EXPECT_EQ(Type0.GetMissingWidth(), 500);
}

TEST_F(Type0FontTest, ListFormAndMixedForms)
{
    Load([](TPdfArray& W) {
        Num(W, 1);
        // The list form "c [w1 w2 w3]" gives one single-CID item per width, counting up from c.
        Nums(W, {305, 219, 500});
        Num(W, 10);
        Num(W, 12);
        // Widths keep only their low 16 bits: 70000 - 65536 = 4464.
        Num(W, 70000); // low 16 bits
        Num(W, 20);
        // A CID followed by an empty list adds no item.
        Nums(W, {});
    });
    EXPECT_EQ(Ranges(),
              (std::vector<TRange>{{1, 1, 305}, {2, 2, 219}, {3, 3, 500}, {10, 12, 70000 - 65536}}));
    EXPECT_EQ(Type0.CIDWidth(2), 219);
    EXPECT_EQ(Type0.CIDWidth(4), 0);
}

TEST_F(Type0FontTest, TrailingFirstCidIsIgnored)
{
    // A lone first CID with nothing after it adds no item and raises nothing.
    Load([](TPdfArray& W) { Num(W, 5); });
    EXPECT_TRUE(Ranges().empty());
}

TEST_F(Type0FontTest, DefaultsKeepTheirLow16Bits)
{
    // Both defaults are cut to 16 bits: DW 66436 keeps 900, and MissingWidth -1 wraps to 65535.
    Descendant->AddNumberItem("DW", 65536 + 900);
    Descriptor->AddNumberItem("MissingWidth", -1);
    Load([](TPdfArray&) {});
    EXPECT_EQ(Type0.GetDW(), 900);
    EXPECT_EQ(Type0.GetMissingWidth(), 65535);
}

struct TBadWCase {
    const char* Name;
    std::function<void(TPdfArray&)> Build;
    const char* Message;
    // How many width items the font still holds after the error.
    size_t RangesKept;
};

TEST_F(Type0FontTest, MalformedWArrays)
{
    // The message names the entry that failed. A missing or non-number third entry gives "end
    // pos", a bad first entry gives "start pos", and a bad second entry or list item gives
    // "value".
    const TBadWCase Cases[] = {
        {"first and last only",
         [](TPdfArray& W) {
             Num(W, 1);
             Num(W, 2);
         },
         "invalid W array end pos..", 0},
        {"name for the first CID", [](TPdfArray& W) { W.AddItem(std::make_unique<TPdfName>("X")); },
         "invalid W array start pos..", 0},
        {"text for the widths",
         [](TPdfArray& W) {
             Num(W, 1);
             W.AddItem(std::make_unique<TPdfString>("x"));
         },
         "invalid W array value..", 0},
        {"name for the width",
         [](TPdfArray& W) {
             Num(W, 1);
             Num(W, 2);
             W.AddItem(std::make_unique<TPdfName>("w"));
         },
         "invalid W array end pos..", 0},
        {"text inside a width list",
         [](TPdfArray& W) {
             Num(W, 1);
             auto L = std::make_unique<TPdfArray>(nullptr);
             L->AddItem(std::make_unique<TPdfNumber>(300));
             L->AddItem(std::make_unique<TPdfString>("x"));
             W.AddItem(std::move(L));
         },
         "invalid W array value..", 1},
        {"a bad entry after a good range",
         [](TPdfArray& W) {
             Num(W, 1);
             Num(W, 2);
             Num(W, 500);
             W.AddItem(std::make_unique<TPdfName>("X"));
         },
         "invalid W array start pos..", 1},
        {"a width list running past the last CID",
         [](TPdfArray& W) {
             // The first width lands on CID INT32_MAX and is kept. The second would need a CID
             // past INT32_MAX, so it raises.
             Num(W, INT32_MAX);
             W.AddItem(TPdfArray::CreateNumArray(nullptr, {500, 500}));
         },
         "invalid W array value..", 1},
    };
    for (const TBadWCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A fresh font per case keeps the kept count apart from earlier cases. W on the shared
        // Descendant is replaced each time.
        TTestType0Font Fresh;
        auto W = std::make_unique<TPdfArray>(nullptr);
        C.Build(*W);
        Descendant->AddItem("W", std::move(W));
        ExpectRaises<EPdfInvalidValue>([&] { Fresh.SetData(Font); }, C.Message);
        // The ranges read before the fault stay with the font.
        EXPECT_EQ(Fresh.GetWidthItems().size(), C.RangesKept);
    }
}

TEST_F(Type0FontTest, MissingPartsRaiseAndChangeNothing)
{
    struct TCase {
        const char* Message;
        std::function<void(TFontObjects&)> Break;
    };
    // Each case breaks one piece that SetData reads: DescendantFonts (missing, empty, or holding a
    // number), DW, FontDescriptor, MissingWidth, or W given as a name.
    const TCase Cases[] = {
        {"SetData --invalid DescendantFonts.",
         [](TFontObjects& F) { F.Font->RemoveItem("DescendantFonts"); }},
        {"SetData --invalid DescendantFonts.",
         [](TFontObjects& F) { F.Font->AddItem("DescendantFonts", std::make_unique<TPdfArray>(&F.Xref)); }},
        {"SetData --invalid DescendantFonts.",
         [](TFontObjects& F) {
             F.Font->AddItem("DescendantFonts", TPdfArray::CreateNumArray(nullptr, {7}));
         }},
        {"SetData --invalid DW.", [](TFontObjects& F) { F.Descendant->RemoveItem("DW"); }},
        {"SetData --invalid FontDescriptor.",
         [](TFontObjects& F) { F.Descendant->RemoveItem("FontDescriptor"); }},
        {"SetData --invalid MissingWidth.",
         [](TFontObjects& F) { F.Descriptor->RemoveItem("MissingWidth"); }},
        {"SetData --invalid W.", [](TFontObjects& F) { F.Descendant->AddNameItem("W", "X"); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        // Break mutates the objects, so each case first builds and loads its own complete set,
        // holding one range.
        TFontObjects F; // a complete set of objects to break
        F.Load([](TPdfArray& W) {
            Num(W, 231);
            Num(W, 631);
            Num(W, 500);
        });
        C.Break(F);
        ExpectRaises<EPdfInvalidValue>([&] { F.Type0.SetData(F.Font); }, C.Message);
        // A failed SetData leaves the font as it was: the same data and the one range from the
        // earlier load.
        EXPECT_EQ(F.Type0.GetData(), F.Font);
        EXPECT_EQ(F.Type0.GetWidthItems().size(), 1u);
    }
    ExpectRaises<EPdfInvalidValue>([&] { Type0.SetData(nullptr); }, "SetData --dictionary is null.");
}

TEST_F(Type0FontTest, RangesOutOfOrderStopEarly)
{
    // Items are searched in order, and the search gives up at a range that starts above the CID.
    // CID 3 meets 10..20 first and gets 0, never reaching 1..5.
    Load([](TPdfArray& W) {
        Num(W, 10);
        Num(W, 20);
        Num(W, 700);
        Num(W, 1);
        Num(W, 5);
        Num(W, 300);
    });
    EXPECT_EQ(Type0.CIDWidth(3), 0);
    EXPECT_EQ(Type0.CIDWidth(15), 700);
}

TEST_F(Type0FontTest, WidthOfCidFallsBackByByteKind)
{
    Load([](TPdfArray& W) {
        Num(W, 1);
        Nums(W, {0, 250});
    });
    Descendant->AddNumberItem("DW", 0); // read once: later changes do not count
    // W "1 [0 250]" makes CID 1 width 0 and CID 2 width 250. A negative CID gives 0, and a
    // non-zero range width wins for either byte kind.
    EXPECT_EQ(Type0.WidthOfCid(-1, mbSingleByte), 0);
    EXPECT_EQ(Type0.WidthOfCid(2, mbSingleByte), 250);
    EXPECT_EQ(Type0.WidthOfCid(2, mbLeadByte), 250);
    // A range width of 0 measures like a CID in no range.
    EXPECT_EQ(Type0.WidthOfCid(1, mbSingleByte), 500);
    // The fallback depends on the byte kind: MissingWidth 500 for a single byte, DW 1000 for a
    // lead byte.
    EXPECT_EQ(Type0.WidthOfCid(1, mbLeadByte), 1000);
    EXPECT_EQ(Type0.WidthOfCid(99, mbSingleByte), 500);
    EXPECT_EQ(Type0.WidthOfCid(99, mbLeadByte), 1000);
}

TEST_F(Type0FontTest, MeasuresThroughTheLookup)
{
    Load([](TPdfArray& W) {
        Num(W, 34);
        Nums(W, {633});
    });
    Type0.SetCharToCMap(CharToCMap_90msp_RKSJ_H);
    EXPECT_EQ(Type0.GetCharToCMap(), &CharToCMap_90msp_RKSJ_H);
    // 'A' at position 2 is CID 34 under the proportional table (1 + 0x41 - 0x20), and W gives it
    // 633. 'B' is CID 35, which lies in no range, so it gets MissingWidth.
    EXPECT_EQ(Type0.GetCharWidth("xA", 2), 633);
    EXPECT_EQ(Type0.GetCharWidth("xB", 2), 500);   // MissingWidth
    // 0x80 has no single-byte row, so its CID is 0, which is also outside W.
    EXPECT_EQ(Type0.GetCharWidth("\x80", 1), 500); // CID 0
    // Under a classification with lead bytes, 82 A0 is CID 843, measured by the lead byte alone.
    const int32_t Lead = CidRangeLookup(CMAP_90MSP_RKSJ_H, "\x82\xA0", 1, mbLeadByte, "Op");
    EXPECT_EQ(Lead, 843);
    // 843 is in no range, so a lead byte falls back to DW 1000.
    EXPECT_EQ(Type0.WidthOfCid(Lead, mbLeadByte), 1000);
    // The trail byte's CID of -1 measures 0.
    EXPECT_EQ(
        Type0.WidthOfCid(CidRangeLookup(CMAP_90MSP_RKSJ_H, "\x82\xA0", 2, mbTrailByte, "Op"), mbTrailByte),
        0);
}

TEST_F(Type0FontTest, MeasuringPreconditions)
{
    Load([](TPdfArray&) {});
    // Measuring needs SetCharToCMap first. Without it the call raises an invalid operation, not an
    // invalid value.
    ExpectRaises<EPdfInvalidOperation>([&] { Type0.GetCharWidth("A", 1); },
                                       "GetCharWidth --CMap function is null.");
    Type0.SetCharToCMap(CharToCMap_90ms_RKSJ_H);
    // Positions 0, past the end and negative are refused, and so is any position on empty text.
    for (int32_t Pos : {0, 2, -1})
        ExpectRaises<EPdfInvalidValue>([&] { Type0.GetCharWidth("A", Pos); },
                                       "GetCharWidth --index out of range.");
    ExpectRaises<EPdfInvalidValue>([&] { Type0.GetCharWidth("", 1); }, "GetCharWidth --index out of range.");
}

} // namespace
