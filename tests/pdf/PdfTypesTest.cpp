// The PDF object tree: text forms, references, ownership and the container operations.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "pdf/PdfDoc.h"
#include "tests/pdf/PdfTestUtil.h"

using pdftest::ValueWritten;
using pdftest::Written;

namespace {

// Counts its destructions, so tests can see who frees what.
class TCountedName : public TPdfName {
public:
    // FCounter is a reference, so the counter must outlive the name.
    TCountedName(std::string AValue, int& ACounter) : TPdfName(std::move(AValue)), FCounter(ACounter) {}
    ~TCountedName() override { ++FCounter; }

private:
    int& FCounter;
};

// Registers AObject in AXref and hands it back typed.
template <class T> T* Register(TPdfXref& AXref, T* AObject)
{
    // The table numbers objects in the order they are added, from 1, and takes ownership.
    AXref.AddObject(AObject);
    return AObject;
}

} // namespace

struct TScalarCase {
    const char* Label;
    std::function<std::unique_ptr<TPdfObject>()> Make;
    std::string Expected;
};

TEST(PdfObject, ScalarTextForms)
{
    // Names write "#" plus two hex digits for "#", for delimiters and for bytes outside "!" to
    // "~"; strings escape parentheses and backslash and keep high bytes, and text also escapes CR
    // and LF.
    const TScalarCase Cases[] = {
        {"null", [] { return std::make_unique<TPdfNull>(); }, "null"},
        {"true", [] { return std::make_unique<TPdfBoolean>(true); }, "true"},
        {"false", [] { return std::make_unique<TPdfBoolean>(false); }, "false"},
        {"zero", [] { return std::make_unique<TPdfNumber>(0); }, "0"},
        {"negative", [] { return std::make_unique<TPdfNumber>(-17); }, "-17"},
        {"int min", [] { return std::make_unique<TPdfNumber>(INT32_MIN); }, "-2147483648"},
        {"int max", [] { return std::make_unique<TPdfNumber>(INT32_MAX); }, "2147483647"},
        {"real whole", [] { return std::make_unique<TPdfReal>(5.0); }, "5"},
        {"real tenth", [] { return std::make_unique<TPdfReal>(0.1); }, "0.1"},
        {"string escapes", [] { return std::make_unique<TPdfString>("a(b)c\\"); }, "(a\\(b\\)c\\\\)"},
        {"string high bytes", [] { return std::make_unique<TPdfString>("\x80\xFF"); }, "(\x80\xFF)"},
        {"text empty", [] { return std::make_unique<TPdfText>(""); }, "()"},
        {"text line ends", [] { return std::make_unique<TPdfText>("a\r\nb"); }, "(a\\r\\nb)"},
        {"text Windows-1250", [] { return std::make_unique<TPdfText>("P\xF8\xEDklad"); }, "(P\xF8\xEDklad)"},
        {"name plain", [] { return std::make_unique<TPdfName>("Width"); }, "/Width"},
        {"name blank", [] { return std::make_unique<TPdfName>("A B"); }, "/A#20B"},
        {"name hash", [] { return std::make_unique<TPdfName>("#"); }, "/#23"},
        {"name slash", [] { return std::make_unique<TPdfName>("a/b"); }, "/a#2Fb"},
        {"name high byte", [] { return std::make_unique<TPdfName>("\xE9"); }, "/#E9"},
        {"name control", [] { return std::make_unique<TPdfName>(std::string("\0\x1F", 2)); }, "/#00#1F"},
        {"name edges kept", [] { return std::make_unique<TPdfName>("!~"); }, "/!~"},
        {"name delimiters", [] { return std::make_unique<TPdfName>("%()<>[]{}"); },
         "/#25#28#29#3C#3E#5B#5D#7B#7D"},
        {"name empty", [] { return std::make_unique<TPdfName>(""); }, "/"},
        {"byte 127", [] { return std::make_unique<TPdfName>("\x7F"); }, "/#7F"},
    };
    for (const auto& C : Cases) {
        auto O = C.Make();
        EXPECT_EQ(Written(*O), C.Expected) << C.Label;
    }
}

TEST(PdfObject, NewObjectIsDirectAndRefusesToWriteItsBody)
{
    TPdfNumber N(3);
    EXPECT_EQ(N.GetObjectType(), otDirectObject);
    // An unregistered object has number -1 and generation 0.
    EXPECT_EQ(N.GetObjectNumber(), -1);
    EXPECT_EQ(N.GetGenerationNumber(), 0);
    TMemoryStream S;
    // The framed form is only for registered objects; the exception comes before any byte is
    // written.
    try {
        N.WriteValueToStream(S);
        FAIL() << "no exception";
    } catch (const EPdfInvalidOperation& E) {
        EXPECT_EQ(E.Message(), "internal error wrong object type");
    }
    EXPECT_EQ(S.GetSize(), 0);
}

TEST(PdfObject, SetObjectNumberDecidesTheKind)
{
    const struct {
        int32_t Number;
        TPdfObjectType Kind;
    } Cases[] = {{0, otDirectObject}, {-5, otDirectObject}, {1, otIndirectObject}, {42, otIndirectObject}};
    for (const auto& C : Cases) {
        TPdfNull N;
        N.SetObjectNumber(C.Number);
        EXPECT_EQ(N.GetObjectType(), C.Kind) << C.Number;
        EXPECT_EQ(N.GetObjectNumber(), C.Number);
    }
}

TEST(PdfObject, IndirectObjectWritesReferenceInPlaceAndFramedBody)
{
    TPdfXref Xref;
    // Six placeholders take numbers 1 to 6, so the dictionary gets 7.
    for (int I = 0; I < 6; ++I)
        Xref.AddObject(new TPdfNull());
    auto* D = Register(Xref, new TPdfDictionary(&Xref));
    D->AddNameItem("Type", "Font");
    ASSERT_EQ(D->GetObjectNumber(), 7);

    TPdfArray A(&Xref);
    A.AddItem(D);
    // A registered item is written as a reference, and each array item is followed by a blank.
    EXPECT_EQ(Written(A), "[7 0 R ]");
    EXPECT_EQ(Written(*D), "7 0 R");
    EXPECT_EQ(ValueWritten(*D), "7 0 obj\r\n<<\r\n/Type /Font\r\n>>\r\nendobj\r\n");
}

TEST(PdfObject, ProxyIsMadeOnlyThroughCreateVirtual)
{
    // A proxy can only be made by CreateVirtual with the number it refers to.
    static_assert(!std::is_default_constructible_v<TPdfVirtualObject>);
    auto P = TPdfVirtualObject::CreateVirtual(9);
    EXPECT_EQ(P->GetObjectType(), otVirtualObject);
    EXPECT_EQ(P->GetObjectNumber(), 9);
    EXPECT_EQ(Written(*P), "9 0 R");
    // A proxy has no body to write, so its framed form raises.
    EXPECT_THROW(ValueWritten(*P), EPdfInvalidOperation);
}

TEST(PdfArray, TextForms)
{
    TPdfArray Empty(nullptr);
    EXPECT_EQ(Written(Empty), "[]");

    EXPECT_EQ(Written(*TPdfArray::CreateNumArray(nullptr, {0, 0, 596, 842})), "[0 0 596 842 ]");

    TPdfArray Names(nullptr);
    for (const char* N : {"PDF", "Text", "ImageC"})
        Names.AddItem(new TPdfName(N));
    EXPECT_EQ(Written(Names), "[/PDF /Text /ImageC ]");

    TPdfArray Nested(nullptr);
    Nested.AddItem(TPdfArray::CreateNumArray(nullptr, {1}));
    Nested.AddItem(std::make_unique<TPdfDictionary>(nullptr));
    // A nested dictionary writes its CR LF framing inside the array.
    EXPECT_EQ(Written(Nested), "[[1 ] <<\r\n>> ]");
}

TEST(PdfArray, SameDirectItemIsStoredOnceAndSameIndirectItemTwice)
{
    TPdfXref Xref;
    for (int I = 0; I < 3; ++I)
        Xref.AddObject(new TPdfNull());
    auto* D = Register(Xref, new TPdfDictionary(&Xref));

    TPdfArray A(&Xref);
    auto* Name = new TPdfName("X");
    A.AddItem(Name);
    A.AddItem(Name);
    A.AddItem(D);
    A.AddItem(D);
    // The second add of the same direct name is ignored, while the registered dictionary is added
    // as two references, so the count is 3 and index 1 is the first reference.
    EXPECT_EQ(A.GetItemCount(), 3);
    EXPECT_EQ(Written(A), "[/X 4 0 R 4 0 R ]");
    // GetItems resolves the reference to the registered dictionary through the array's table.
    EXPECT_EQ(A.GetItems(1), D);
}

TEST(PdfArray, OnlyItemsOfThisArrayCountAsAlreadyStored)
{
    TPdfXref Xref;
    auto* Registered = Register(Xref, new TPdfNumber(7));
    TPdfDictionary D(&Xref);
    D.AddItem("R", Registered);
    // The dictionary holds a proxy for the registered number, not the number itself.
    TPdfObject* ForeignProxy = D.GetItems(0)->GetValue(); // held, but by the dictionary

    TPdfArray A(&Xref), B(&Xref);
    auto* Inner = new TPdfArray(&Xref);
    A.AddItem(Inner);
    // A proxy held by another container is copied in, so it can be added twice, while Inner,
    // already in A, is ignored on its second add.
    A.AddItem(ForeignProxy);
    A.AddItem(ForeignProxy);
    A.AddItem(Inner);
    EXPECT_EQ(Written(A), "[[] 1 0 R 1 0 R ]");
    // Inner belongs to A, so B refuses it and stays empty.
    EXPECT_THROW(B.AddItem(Inner), EPdfInvalidValue);
    EXPECT_EQ(B.GetItemCount(), 0);
}

TEST(PdfArray, AddedProxyIsCopiedAndStaysWithTheCaller)
{
    TPdfArray A(nullptr);
    auto Proxy = TPdfVirtualObject::CreateVirtual(4);
    // The array keeps its own copy of the proxy; the caller's unique_ptr still frees the original.
    A.AddItem(Proxy.get());
    EXPECT_EQ(Written(A), "[4 0 R ]");
    EXPECT_EQ(Proxy->GetObjectType(), otVirtualObject); // still the caller's, freed by the unique_ptr
}

TEST(PdfArray, GetItemsResolvesProxiesThroughTheManagerOnly)
{
    TPdfXref Xref;
    auto* N = Register(Xref, new TPdfNumber(5));

    TPdfArray With(&Xref), Without(nullptr);
    With.AddItem(N);
    Without.AddItem(N);
    EXPECT_EQ(With.GetItems(0), N);
    // Without a table the proxy cannot be resolved, so the lookup gives null while the reference
    // is still written.
    EXPECT_EQ(Without.GetItems(0), nullptr);
    EXPECT_EQ(Written(Without), "[1 0 R ]");
}

TEST(PdfArray, IndexOutsideRaisesAndChangesNothing)
{
    auto A = TPdfArray::CreateNumArray(nullptr, {1, 2});
    // Both indexes past the end and negative indexes raise, and the array keeps its items.
    EXPECT_THROW(A->GetItems(2), EListError);
    EXPECT_THROW(A->GetItems(-1), EListError);
    EXPECT_EQ(Written(*A), "[1 2 ]");
}

TEST(PdfArray, RemoveNameTakesOutTheFirstMatchingName)
{
    TPdfArray A(nullptr);
    A.AddItem(new TPdfName("FlateDecode"));
    A.AddItem(new TPdfName("DCTDecode"));
    EXPECT_EQ(A.FindName("DCTDecode"), A.GetItems(1));
    // Name matching is case-sensitive.
    EXPECT_EQ(A.FindName("dctdecode"), nullptr);
    EXPECT_TRUE(A.RemoveName("FlateDecode"));
    EXPECT_EQ(Written(A), "[/DCTDecode ]");
    // Removing a name that is no longer there returns false and changes nothing.
    EXPECT_FALSE(A.RemoveName("FlateDecode"));

    TPdfArray Empty(nullptr);
    EXPECT_FALSE(Empty.RemoveName("FlateDecode"));
    EXPECT_EQ(Empty.FindName("FlateDecode"), nullptr);
}

TEST(PdfArray, RemoveNameOfRegisteredNameDropsOnlyTheReference)
{
    int Freed = 0;
    {
        TPdfXref Xref;
        auto* Name = Register(Xref, new TCountedName("FlateDecode", Freed));
        TPdfArray A(&Xref);
        A.AddItem(Name);
        EXPECT_EQ(A.FindName("FlateDecode"), Name);
        // For a registered name only the array's reference goes; the table keeps owning and
        // freeing the name.
        EXPECT_TRUE(A.RemoveName("FlateDecode"));
        EXPECT_EQ(Written(A), "[]");
        EXPECT_EQ(Freed, 0); // the table still owns it
        EXPECT_EQ(Xref.GetObject(1), Name);
    }
    // The name is freed when the table is destroyed at the end of the scope.
    EXPECT_EQ(Freed, 1);
}

TEST(PdfArray, ArrayFreesItsDirectItemsOnly)
{
    int Freed = 0;
    {
        TPdfXref Xref;
        auto* Registered = Register(Xref, new TCountedName("R", Freed));
        {
            TPdfArray A(&Xref);
            A.AddItem(new TCountedName("D", Freed));
            A.AddItem(Registered);
        }
        // The array freed its direct name; the registered one waits for the table.
        EXPECT_EQ(Freed, 1);
    }
    EXPECT_EQ(Freed, 2);
}

TEST(PdfOwnership, MisuseRaisesInsteadOfFreeingTwice)
{
    TPdfXref Xref;
    TPdfArray A(&Xref), B(&Xref);
    auto* Name = new TPdfName("N");
    A.AddItem(Name);

    // Once A holds Name, B, the table and the dictionary all refuse it, and Name stays direct.
    EXPECT_THROW(B.AddItem(Name), EPdfInvalidValue);
    EXPECT_THROW(Xref.AddObject(Name), EPdfInvalidOperation);
    EXPECT_EQ(B.GetItemCount(), 0);
    EXPECT_EQ(Xref.GetItemCount(), 1);
    EXPECT_EQ(Name->GetObjectType(), otDirectObject);

    TPdfDictionary D(&Xref);
    EXPECT_THROW(D.AddItem("K", Name), EPdfInvalidValue);
    EXPECT_EQ(D.GetItemCount(), 0);

    auto* Inner = new TPdfNumber(1);
    D.AddItem("K", Inner);
    try {
        D.AddItem("K", Inner); // the same value again would be freed by the removal of its key
        FAIL() << "no exception";
    } catch (const EPdfInvalidValue& E) {
        EXPECT_EQ(E.Message(), "AddItem --object already held by a container.");
    }
    // The refused second add leaves the first value under K in place.
    EXPECT_EQ(D.PdfNumberByName("K"), Inner);

    // A null item raises as well.
    EXPECT_THROW(A.AddItem(nullptr), EPdfInvalidValue);
}

TEST(PdfOwnership, ContainerCannotHoldItself)
{
    auto Outer = std::make_unique<TPdfDictionary>(nullptr);
    auto* Inner = new TPdfArray(nullptr);
    Outer->AddItem("Inner", Inner);
    // The check covers descendants too: Outer may not hold itself, directly or through Inner.
    EXPECT_THROW(Outer->AddItem("Self", Outer.get()), EPdfInvalidValue);

    TPdfArray Top(nullptr);
    EXPECT_THROW(Top.AddItem(&Top), EPdfInvalidValue);
    // Outer is not held by anyone, but it holds Inner: Inner must not take it.
    try {
        Inner->AddItem(Outer.get());
        FAIL() << "no exception";
    } catch (const EPdfInvalidValue& E) {
        EXPECT_EQ(E.Message(), "AddItem --object would contain itself.");
    }
    // The refused add leaves Inner empty.
    EXPECT_EQ(Inner->GetItemCount(), 0);
}

TEST(PdfDictionary, TextForms)
{
    TPdfDictionary Empty(nullptr);
    EXPECT_EQ(Written(Empty), "<<\r\n>>");

    TPdfXref Xref;
    auto* Catalog = Register(Xref, new TPdfDictionary(&Xref));
    // The placeholder takes number 2, so Pages is written as 3 0 R.
    Xref.AddObject(new TPdfNull());
    auto* Pages = Register(Xref, new TPdfDictionary(&Xref));
    Catalog->AddNameItem("Type", "Catalog");
    Catalog->AddItem("Pages", Pages);
    EXPECT_EQ(ValueWritten(*Catalog), "1 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n>>\r\nendobj\r\n");

    TPdfDictionary Outer(nullptr);
    auto Inner = std::make_unique<TPdfDictionary>(nullptr);
    Inner->AddNumberItem("N", 1);
    Outer.AddItem("Inner", std::move(Inner));
    Outer.AddItem("After", new TPdfBoolean(false));
    // Each entry is written as "/Key value" followed by CR LF, nested dictionaries included.
    EXPECT_EQ(Written(Outer), "<<\r\n/Inner <<\r\n/N 1\r\n>>\r\n/After false\r\n>>");
}

TEST(PdfDictionary, ReassignedKeyMovesToTheEndAndInPlaceChangeKeepsItsPlace)
{
    TPdfDictionary D(nullptr);
    D.AddNumberItem("A", 1);
    D.AddNumberItem("B", 2);
    D.AddNumberItem("C", 3);
    // Changing a stored value in place keeps its position, while adding an existing key removes
    // the old entry and appends the new one.
    D.PdfNumberByName("B")->SetValue(20);
    D.AddNumberItem("A", 4);
    EXPECT_EQ(Written(D), "<<\r\n/B 20\r\n/C 3\r\n/A 4\r\n>>");
    EXPECT_EQ(D.GetItemCount(), 3);
    EXPECT_EQ(D.GetItems(2)->GetKey(), "A");
    // The count stays 3, so index 3 is past the end.
    EXPECT_THROW(D.GetItems(3), EListError);
}

TEST(PdfDictionary, InternalElementsAreFoundButNeverWritten)
{
    TPdfDictionary D(nullptr);
    D.AddNumberItem("Written", 1);
    D.AddInternalItem("_Hidden", new TPdfReal(2.5));
    EXPECT_EQ(Written(D), "<<\r\n/Written 1\r\n>>");
    ASSERT_NE(D.PdfRealByName("_Hidden"), nullptr);
    EXPECT_DOUBLE_EQ(D.PdfRealByName("_Hidden")->Value(), 2.5);
    // Internal entries are stored and found like others and counted, but skipped on writing.
    EXPECT_TRUE(D.GetItems(1)->IsInternal());

    // An internal add under a written key replaces the old entry, hiding the key from the output.
    D.AddInternalItem("Written", std::make_unique<TPdfNumber>(3));
    EXPECT_EQ(Written(D), "<<\r\n>>");
    EXPECT_EQ(D.PdfNumberByName("Written")->Value(), 3);
    D.RemoveItem("_Hidden");
    EXPECT_EQ(D.ValueByName("_Hidden"), nullptr);
    // Only the replaced "Written" entry is left after "_Hidden" goes.
    EXPECT_EQ(D.GetItemCount(), 1);
}

TEST(PdfDictionary, KeysAreCaseSensitive)
{
    TPdfDictionary D(nullptr);
    D.AddNameItem("Type", "Page");
    D.AddNameItem("type", "other");
    EXPECT_EQ(D.GetItemCount(), 2);
    EXPECT_EQ(D.PdfNameByName("Type")->Value(), "Page");
    // Removal uses the same case-sensitive match, so "TYPE" removes nothing.
    D.RemoveItem("TYPE");
    EXPECT_EQ(D.GetItemCount(), 2);
}

TEST(PdfDictionary, NullValueRaisesAfterTheOldElementIsGone)
{
    TPdfDictionary D(nullptr);
    D.AddNumberItem("K", 1);
    D.AddNumberItem("L", 2);
    try {
        // The old entry under K is removed before the null value is refused, so K ends up absent.
        D.AddItem("K", static_cast<TPdfObject*>(nullptr));
        FAIL() << "no exception";
    } catch (const EPdfInvalidValue& E) {
        EXPECT_EQ(E.Message(), "internal error. wrong object.");
    }
    EXPECT_EQ(D.ValueByName("K"), nullptr);
    EXPECT_EQ(Written(D), "<<\r\n/L 2\r\n>>");
}

TEST(PdfDictionary, LookupsGiveNullForAbsentKeysOtherClassesAndUnresolvableProxies)
{
    TPdfXref Xref;
    auto* Registered = Register(Xref, new TPdfArray(&Xref));
    TPdfDictionary With(&Xref), Without(nullptr);
    With.AddItem("Arr", Registered);
    With.AddNumberItem("Num", 1);
    Without.AddItem("Arr", Registered);

    // The typed lookup resolves the stored proxy through the table.
    EXPECT_EQ(With.PdfArrayByName("Arr"), Registered);
    EXPECT_EQ(Without.ValueByName("Arr"), nullptr);
    EXPECT_EQ(Written(Without), "<<\r\n/Arr 1 0 R\r\n>>");
    EXPECT_EQ(With.ValueByName("Missing"), nullptr);
    // A typed lookup on a value of another class gives null instead of raising.
    EXPECT_EQ(With.PdfRealByName("Num"), nullptr);
    EXPECT_EQ(With.PdfNameByName("Num"), nullptr);
    EXPECT_EQ(With.PdfDictionaryByName("Arr"), nullptr);
    // Removing an absent key is a no-op.
    With.RemoveItem("Missing");
    EXPECT_EQ(With.GetItemCount(), 2);

    // The stored element keeps the proxy; the lookup hands out the object.
    EXPECT_EQ(With.GetItems(0)->GetValue()->GetObjectType(), otVirtualObject);
}

TEST(PdfStream, EmptyStreamForm)
{
    TPdfXref Xref;
    auto* S = Register(Xref, new TPdfStream(&Xref));
    // An empty stream still writes Length 0, an empty Filter array, and a line feed before
    // "endstream".
    EXPECT_EQ(ValueWritten(*S),
              "1 0 obj\r\n<<\r\n/Length 0\r\n/Filter []\r\n>>\r\nstream\r\n\nendstream\r\nendobj\r\n");
}

TEST(PdfStream, LengthIsTheByteCountAndFlateDecodeIsNeverAnnounced)
{
    TPdfImage S(nullptr);
    // The Length stored beforehand is replaced on writing by the actual byte count.
    S.Attributes().PdfNumberByName("Length")->SetValue(999);
    // FlateDecode is dropped from the written Filter array while the other filters stay.
    S.Attributes().PdfArrayByName("Filter")->AddItem(new TPdfName("FlateDecode"));
    S.Attributes().PdfArrayByName("Filter")->AddItem(new TPdfName("DCTDecode"));
    S.Attributes().AddNameItem("Subtype", "Image");
    WriteString(std::string("ab\0\n\r", 5), S.Stream());
    const std::string Expected =
        "<<\r\n/Length 5\r\n/Filter [/DCTDecode ]\r\n/Subtype /Image\r\n>>\r\nstream\r\n" +
        std::string("ab\0\n\r", 5) + "\nendstream";
    EXPECT_EQ(Written(S), Expected);
    EXPECT_EQ(Written(S), Expected); // a second write gives the same bytes

    // Appended bytes raise Length to 7 on the next write.
    WriteString("cd", S.Stream());
    EXPECT_NE(Written(S).find("/Length 7\r\n"), std::string::npos);
}

TEST(PdfStream, WithoutLengthRaises)
{
    TPdfStream S(nullptr);
    S.Attributes().RemoveItem("Length");
    // A stream without a Length entry raises when written.
    EXPECT_THROW(Written(S), EPdfInvalidOperation);
}

TEST(PdfStream, AttributesCannotBeRegisteredOrAdopted)
{
    TPdfXref Xref;
    TPdfStream S(&Xref);
    // The attributes dictionary belongs to its stream, so neither the table nor an array can take
    // it.
    EXPECT_THROW(Xref.AddObject(&S.Attributes()), EPdfInvalidOperation);
    TPdfArray A(nullptr);
    EXPECT_THROW(A.AddItem(&S.Attributes()), EPdfInvalidValue);
}

TEST(PdfBinary, WritesItsBytesUnchanged)
{
    TPdfBinary B;
    // An empty binary object writes nothing; otherwise its bytes go out unchanged, NUL and line
    // ends included.
    EXPECT_EQ(Written(B), "");
    const std::string Bytes("BT\n(\x01\0)\r\n", 9);
    WriteString(Bytes, B.Stream());
    EXPECT_EQ(Written(B), Bytes);
}
