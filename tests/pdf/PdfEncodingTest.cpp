// The value encodings: escapes, hexadecimal forms, dates, number texts and the stream writer.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <regex>
#include <sstream>

#include "pdf/PdfDoc.h"
#include "tests/pdf/PdfTestUtil.h"

namespace {

std::string WrittenReal(double AValue)
{
    // Writes a TPdfReal and returns its text, so the tests below see exactly what goes into the
    // file.
    TPdfReal R(AValue);
    return pdftest::Written(R);
}

// Switches the C and C++ locales to a comma decimal separator for one scope.
class TCommaLocale {
public:
    TCommaLocale()
    {
        struct TCommaPunct : std::numpunct<char> {
            char do_decimal_point() const override { return ','; }
        };
        // The global C++ locale takes ownership of the facet, whose refcount starts at zero, and
        // the previous locale is kept to restore it later.
        FOldCpp = std::locale::global(std::locale(std::locale::classic(), new TCommaPunct));
        // The current C locale name is copied into a string because later setlocale calls may
        // overwrite the buffer it points to.
        FOldC = std::setlocale(LC_ALL, nullptr);
        // The first name the system accepts is used; if none is accepted the C locale stays as it
        // was and FCLocale stays empty.
        for (const char* Name : {"cs_CZ.UTF-8", "de_DE.UTF-8", "cs_CZ.utf8", "de_DE.utf8", "de_DE", "cs_CZ"})
            if (std::setlocale(LC_ALL, Name) != nullptr) {
                FCLocale = Name;
                break;
            }
    }
    ~TCommaLocale()
    {
        // The C locale is restored by the name saved in the constructor, then the old C++ global
        // locale.
        std::setlocale(LC_ALL, FOldC.c_str());
        std::locale::global(FOldCpp);
    }
    // Whether printf-style formatting uses the comma too (only when the system has such a locale).
    bool HasCLocale() const { return !FCLocale.empty(); }

private:
    std::locale FOldCpp;
    std::string FOldC;
    std::string FCLocale;
};

} // namespace

TEST(PdfEncoding, EscapeText)
{
    const struct {
        std::string In, Out;
    } Cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a(b)c\\", "a\\(b\\)c\\\\"},
        {"\r\n", "\\r\\n"},
        {"\t\b\f", "\\t\\b\\f"},
        {std::string("\0\x07\x0B\x0E\x1F\x7F\x80\xFF", 8), std::string("\0\x07\x0B\x0E\x1F\x7F\x80\xFF", 8)},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(EscapeText(C.In), C.Out);

    const std::string All = "()\\\r\n\t\b\f";
    // Each of the eight special characters becomes a two-character escape, so 8 bytes become 16.
    EXPECT_EQ(EscapeText(All).size(), 2 * All.size());
}

TEST(PdfEncoding, HexForms)
{
    EXPECT_EQ(StrToHex(""), "");
    // Each byte becomes two upper-case hexadecimal digits.
    EXPECT_EQ(StrToHex(std::string("\0\xAB\xFF", 3)), "00ABFF");
    EXPECT_EQ(StrToHex("en\n"), "656E0A");
    EXPECT_EQ(GetUnicodeHeader(), "FEFF001B656E001B");

    const struct {
        std::string In, Out;
    } Unicode[] = {
        {"", ""},
        {"A", "0041"},
        {"\xE9", "00E9"}, // e with acute
        {"\x8A", "0160"}, // S with caron
        {"\x80", "20AC"}, // euro sign
        {"\xF8\xEDk", "0159 00ED 006B"},
    };
    for (const auto& C : Unicode) {
        std::string Expected = C.Out;
        // The spaces only group the expected digits for reading; the real output has none, just
        // four digits per input byte.
        std::erase(Expected, ' ');
        EXPECT_EQ(StrToUnicodeHex(C.In), Expected) << C.Out;
    }
}

TEST(PdfEncoding, EveryByteIsASingleCharacter)
{
    for (const std::string& S : {std::string(), std::string("a"), std::string("\x81\x40\xE9\xFF abc")}) {
        EXPECT_FALSE(HasMultiByteString(S));
        // Every byte counts as one character, high bytes included, so the count equals the length
        // in bytes.
        EXPECT_EQ(GetCharCount(S), static_cast<int32_t>(S.size()));
        for (size_t I = 0; I < S.size(); ++I)
            EXPECT_EQ(ByteType(S, I), mbSingleByte);
    }
    EXPECT_EQ(GetCharCount("abcde"), 5);
}

TEST(PdfEncoding, DateTimeToPdfDateWritesTheMomentOfTheCall)
{
    std::string A, B;
    TDateTime Before = 0;
    // DateTimeToPdfDate ignores its argument and writes the current time, so two calls give the
    // same text unless a second boundary falls between them; five tries make that unlikely.
    for (int Try = 0; Try < 5; ++Try) { // two calls in the same second, unless a second boundary intervenes
        Before = Now();
        A = DateTimeToPdfDate(0);
        B = DateTimeToPdfDate(EncodeDate(2007, 5, 14));
        if (A == B) break;
    }
    EXPECT_EQ(A, B);
    EXPECT_TRUE(std::regex_match(A, std::regex("D:[0-9]{14}"))) << A;
    // TDateTime counts in days, so 5.0 / 86400 is five seconds.
    EXPECT_LT(std::fabs(PdfDateToDateTime(A) - Before), 5.0 / 86400);
}

TEST(PdfEncoding, PdfDateToDateTime)
{
    EXPECT_EQ(PdfDateToDateTime("D:20070514204208"), EncodeDate(2007, 5, 14) + EncodeTime(20, 42, 8, 0));
    // The first two characters are skipped without being checked, so any prefix works.
    EXPECT_EQ(PdfDateToDateTime("xx19991231235959"), EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0));

    // After the two prefix characters, exactly 14 digits that form a real date and time are
    // required.
    const char* Bad[] = {
        "",                  // empty
        "D:200705142042",    // two short
        "D:200705142042089", // one long
        "D:20071314204208",  // month 13
        "D:20070514244208",  // hour 24
        "D:20070230120000",  // 30 February
        "D:2007ab14204208",  // not a number
        "D:2007+514204208",  // a sign is not a digit
        "D:2007-114204208",
        "D:2007 514204208",
    };
    for (const char* Text : Bad)
        EXPECT_THROW(PdfDateToDateTime(Text), EConvertError) << Text;
    try {
        PdfDateToDateTime("D:2007");
    } catch (const EConvertError& E) {
        // The conversion error raised for a short text carries an empty message.
        EXPECT_EQ(E.Message(), "");
    }
}

TEST(PdfEncoding, FloatToStrR)
{
    const struct {
        double In;
        const char* Out;
    } Cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {10, "10"},
        {10.5, "10.5"},
        {595.28, "595.28"},
        {0.123, "0.12"},
        {0.124, "0.12"},
        {0.126, "0.13"},
        {2.999, "3"},
        {100, "100"},
        {12.3, "12.3"},
        {0.005, "0.01"},
        {-5, "-4.99"},
        {-0.004, "0"},
        {-0.005, "0"},
        {-0.006, "0"},
        {-0.016, "-0.01"},
        {-1.234, "-1.22"},
        {-10.5, "-10.49"},
        {841.89, "841.89"},
        {1e15, "1000000000000000"},
        {45035996273704.25, "45035996273704.25"},
        {1e20, "100000000000000000000"},
        {-1e20, "-100000000000000000000"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(FloatToStrR(C.In), C.Out) << C.In;
}

TEST(PdfEncoding, NonFiniteNumbersRaise)
{
    for (double V : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        try {
            FloatToStrR(V);
            FAIL() << "no exception";
        } catch (const EPdfInvalidValue& E) {
            // NaN and both infinities are refused with this message, and writing them as a
            // TPdfReal also raises.
            EXPECT_EQ(E.Message(), "FloatToStrR --invalid value.");
        }
        EXPECT_THROW(WrittenReal(V), EPdfInvalidValue);
    }
}

TEST(PdfEncoding, RealNumberText)
{
    const struct {
        double In;
        const char* Out;
    } Cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {100, "100"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-2.0 / 3, "-0.666666666666667"},
        {1234.5678, "1234.5678"},
        {static_cast<double>(100.3f), "100.3000030517578"},
        {0.000001, "0.000001"},
        {1e-20, "0"},
        {-1e-20, "0"},
        {0.0000152587890625, "0.000015258789063"}, // an exact half goes away from zero
        {-0.0000152587890625, "-0.000015258789063"},
        {0.99999999999999989, "1"},
        {1e20, "100000000000000000000"},
        {12345678901234567890.0, "12345678901234570000"},
        {9999999999999999.0, "10000000000000000"},
        {123456789.123456789, "123456789.1234568"},
        {5e-324, "0"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(WrittenReal(C.In), C.Out) << C.Out;

    const std::string Max = WrittenReal(std::numeric_limits<double>::max());
    // The largest double is written out as 309 digits: 16 significant digits, then zeros.
    EXPECT_EQ(Max.size(), 309u);
    EXPECT_EQ(Max.substr(0, 17), "17976931348623160");
    EXPECT_EQ(Max.find_first_not_of('0', 17), std::string::npos);
}

TEST(PdfEncoding, NumbersUseAPeriodWhateverTheLocale)
{
    TCommaLocale Comma;
    std::ostringstream Probe;
    Probe << 0.5;
    // The assertion shows the C++ streams really use the comma, so the period checks below mean
    // something.
    ASSERT_EQ(Probe.str(), "0,5"); // the comma locale is really in force for the C++ streams
    if (!Comma.HasCLocale())
        std::cout << "[ note ] no comma C locale on this system; only the C++ locale is switched\n";

    // All these texts must use a period whatever locale is active.
    EXPECT_EQ(FloatToStrR(0.5), "0.5");
    EXPECT_EQ(FloatToStrR(-1234.56), "-1234.55");
    EXPECT_EQ(WrittenReal(0.1), "0.1");
    EXPECT_EQ(WrittenReal(1234.5678), "1234.5678");
    TPdfNumber N(-1234567);
    EXPECT_EQ(pdftest::Written(N), "-1234567");
}

TEST(PdfEncoding, WriteStringWritesAtThePosition)
{
    TMemoryStream S;
    WriteString("hello", S);
    S.SetPosition(2);
    // An empty string writes nothing and leaves the size and position as they were.
    WriteString("", S);
    EXPECT_EQ(S.GetSize(), 5);
    EXPECT_EQ(S.GetPosition(), 2);
    // Writing overwrites from position 2 rather than appending, embedded null included, giving
    // "heL\0o" with the position at 4.
    WriteString(std::string("L\0", 2), S);
    EXPECT_EQ(S.DataString(), std::string("heL\0o", 5));
    EXPECT_EQ(S.GetPosition(), 4);
}

TEST(PdfEncoding, GetTypeOf)
{
    TPdfDictionary D(nullptr);
    EXPECT_EQ(GetTypeOf(&D), "");
    D.AddItem("Type", new TPdfText("Pages"));
    // GetTypeOf reads /Type only when it is a name, and returns an empty string when there is
    // none.
    EXPECT_EQ(GetTypeOf(&D), ""); // a text is not a name
    D.AddNameItem("Type", "Pages");
    EXPECT_EQ(GetTypeOf(&D), "Pages");
    // A null dictionary raises rather than returning an empty string.
    EXPECT_THROW(GetTypeOf(nullptr), EPdfInvalidValue);
}

TEST(PdfEncoding, PdfRectKeepsTheOrder)
{
    // The arguments are stored as left, top, right and bottom in that order, with no swapping even
    // when right is less than left.
    const TPdfRect R = PdfRect(1.5f, 2, -3, 4.25f);
    EXPECT_EQ(R.Left, 1.5f);
    EXPECT_EQ(R.Top, 2.0f);
    EXPECT_EQ(R.Right, -3.0f);
    EXPECT_EQ(R.Bottom, 4.25f);
}
