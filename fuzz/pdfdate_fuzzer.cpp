// Feeds arbitrary text to PdfDateToDateTime. It must accept exactly the 16-character texts whose six
// fields are decimal digits naming a real moment, give that moment back to the second, and refuse every
// other text with EConvertError.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "pdf/PdfTypes.h"
#include "platform/DateUtils.h"
#include "platform/SysUtils.h"

using fuzzsupport::Check;

namespace {

struct TFields {
    int Year, Month, Day, Hour, Minute, Second;
};

// The fields when the text has the form "??YYYYMMDDHHNNSS" with digits only.
bool DigitFields(const std::string& AText, TFields& AFields)
{
    if (AText.size() != 16) return false;
    for (size_t I = 2; I < 16; ++I)
        if (AText[I] < '0' || AText[I] > '9') return false;
    const auto Field = [&](size_t APos, size_t ALen) { return std::stoi(AText.substr(APos, ALen)); };
    AFields = {Field(2, 4), Field(6, 2), Field(8, 2), Field(10, 2), Field(12, 2), Field(14, 2)};
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const std::string Text(reinterpret_cast<const char*>(AData), ASize);
    TFields F{};
    TDateTime Date = 0, Time = 0;
    const bool Valid = DigitFields(Text, F) && TryEncodeDate(F.Year, F.Month, F.Day, Date) &&
                       TryEncodeTime(F.Hour, F.Minute, F.Second, 0, Time);
    TDateTime Result = 0;
    try {
        Result = PdfDateToDateTime(Text);
    } catch (const EConvertError&) {
        Check(!Valid, "a valid PDF date was refused");
        return 0;
    }
    Check(Valid, "an invalid PDF date was accepted");
    Check(std::isfinite(Result) && Result == Date + Time, "the date converts to another moment");
    TFields Back{};
    int MSec = 0;
    DecodeDate(Result, Back.Year, Back.Month, Back.Day);
    DecodeTime(Result, Back.Hour, Back.Minute, Back.Second, MSec);
    Check(Back.Year == F.Year && Back.Month == F.Month && Back.Day == F.Day && Back.Hour == F.Hour &&
              Back.Minute == F.Minute && Back.Second == F.Second && MSec == 0,
          "the moment does not decode to the fields of its text");
    return 0;
}
