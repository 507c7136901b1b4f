/*
 * Converts dates and times to and from TDateTime, which counts days since 1899-12-30 and keeps the
 * time as the fraction of the day. Encoding counts days from 0001-01-01 and then subtracts the
 * offset. Decoding splits a day count whose years begin in March into year, month and day. The Try
 * forms return false for a value that does not exist, the plain forms raise EConvertError for it,
 * and Now adds the encoded local date and time.
 */
#include "platform/DateUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/SysUtils.h"

namespace {

// TryEncodeDate(1899, 12, 30) counts exactly this many days, so that date encodes as 0.
constexpr long long kDaysTo1899_12_30 = 693594; // days from 0001-01-01 (day 1) to 1899-12-30
constexpr long long kMSecsPerDay = 86400000LL;

bool IsLeapYear(int Y)
{
    return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
}

int DaysInMonth(int Y, int M)
{
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return M == 2 && IsLeapYear(Y) ? 29 : Days[M - 1];
}

} // namespace

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AResult)
{
    if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 ||
        ADay > DaysInMonth(AYear, AMonth))
        return false;
    long long Days = ADay;
    for (int M = 1; M < AMonth; ++M)
        Days += DaysInMonth(AYear, M);
    const long long Y = AYear - 1;
    // Adds the days of the full years before AYear: for 1900-01-01, Y = 1899 adds 693135 + 474 -
    // 18 + 4, so Days is 693596, and 693596 - 693594 gives 2.
    Days += Y * 365 + Y / 4 - Y / 100 + Y / 400;
    AResult = static_cast<double>(Days - kDaysTo1899_12_30);
    return true;
}

bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& AResult)
{
    if (AHour < 0 || AHour > 23 || AMin < 0 || AMin > 59 || ASec < 0 || ASec > 59 || AMSec < 0 || AMSec > 999)
        return false;
    AResult = ((AHour * 3600000.0) + AMin * 60000.0 + ASec * 1000.0 + AMSec) / kMSecsPerDay;
    return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay)
{
    TDateTime R = 0;
    if (!TryEncodeDate(AYear, AMonth, ADay, R)) throw EConvertError("Invalid argument to date encode");
    return R;
}

TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec)
{
    TDateTime R = 0;
    if (!TryEncodeTime(AHour, AMin, ASec, AMSec, R)) throw EConvertError("Invalid argument to time encode");
    return R;
}

void DecodeDate(TDateTime ADate, int& AYear, int& AMonth, int& ADay)
{
    // Civil-from-days over the proleptic Gregorian calendar.
    long long Z =
        static_cast<long long>(std::floor(ADate)) - 25569 + 719468; // 25569: 1899-12-30 to 1970-01-01
    // Floor division by the 146097 days of 400 years: for ADate 2, Z = 693901 gives Era 4, Doe
    // 109513, Yoe 299, Doy 306 and Mp 10, which is 1 January 1900.
    const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const long long Doe = Z - Era * 146097;
    const long long Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const long long Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const long long Mp = (5 * Doy + 2) / 153;
    ADay = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
    // Mp counts months from March, so 10 and 11 are January and February, whose year is one more.
    AMonth = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
    AYear = static_cast<int>(Yoe + Era * 400 + (AMonth <= 2 ? 1 : 0));
}

void DecodeTime(TDateTime ATime, int& AHour, int& AMin, int& ASec, int& AMSec)
{
    // Days plus the fraction of the day, before 1899 too: the same floor as DecodeDate.
    const double Frac = ATime - std::floor(ATime);
    long long MS = std::llround(Frac * kMSecsPerDay);
    // Rounding a fraction just below 1 can reach a whole day, which would read as hour 24; the
    // clamp makes it 23:59:59.999 instead.
    if (MS >= kMSecsPerDay) MS = kMSecsPerDay - 1;
    AHour = static_cast<int>(MS / 3600000);
    AMin = static_cast<int>(MS / 60000 % 60);
    ASec = static_cast<int>(MS / 1000 % 60);
    AMSec = static_cast<int>(MS % 1000);
}

TDateTime Now()
{
    const auto TP = std::chrono::system_clock::now();
    const std::time_t T = std::chrono::system_clock::to_time_t(TP);
    std::tm Local{};
    localtime_r(&T, &Local);
    const auto MS =
        std::chrono::duration_cast<std::chrono::milliseconds>(TP.time_since_epoch()).count() % 1000;
    return EncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday) +
           EncodeTime(Local.tm_hour, Local.tm_min, std::min(Local.tm_sec, 59), static_cast<int>(MS));
}
