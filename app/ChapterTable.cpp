/*
 * Turns the raw bytes of the chapter structure file into chapter rows and chooser texts.
 * ReadStructureFile loads the bytes. DecodeStructureLines strips a UTF-8 byte-order mark, splits
 * the lines with SplitStructureLines, and uses IsUtf8Structure to choose between UTF-8 decoding
 * and Windows-1250 conversion. ParseChapterLine then makes one Tsobj per decoded line.
 * ChooserEntry and ChapterOfChooserText convert between a row and the text the chapter chooser
 * shows for it.
 */
#include "app/ChapterTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QStringBuilder>
#include <QStringDecoder>

#include "platform/CodePage.h"
#include "platform/SysUtils.h"

std::vector<std::string_view> SplitStructureLines(std::string_view ABytes)
{
    std::vector<std::string_view> Lines;
    size_t Start = 0;
    for (size_t I = 0; I < ABytes.size(); ++I) {
        const char C = ABytes[I];
        if (C != '\r' && C != '\n') continue;
        Lines.push_back(ABytes.substr(Start, I - Start));
        // A CR directly followed by LF is one line end, so the LF is skipped: "a\r\nb" gives "a"
        // and "b", not "a", "" and "b".
        if (C == '\r' && I + 1 < ABytes.size() && ABytes[I + 1] == '\n') ++I;
        Start = I + 1;
    }
    // Only a tail with no line end of its own is added here: "a\n" gives one line, and empty input
    // gives none.
    if (Start < ABytes.size()) Lines.push_back(ABytes.substr(Start));
    return Lines;
}

bool IsUtf8Structure(std::string_view ABytes)
{
    size_t MultiByte = 0;
    size_t Invalid = 0;
    for (size_t I = 0; I < ABytes.size();) {
        const size_t Length = Utf8SequenceLength(ABytes.substr(I));
        Invalid += Length == 0;
        MultiByte += Length > 1;
        // An invalid byte has length 0; stepping by at least 1 keeps the loop moving and counts
        // each invalid byte on its own.
        I += std::max<size_t>(Length, 1);
    }
    // For example, 3 multi-byte sequences against 2 invalid bytes counts as UTF-8, and the lines
    // holding those bytes are left out later; 1 against 2 counts as Windows-1250.
    return Invalid == 0 || MultiByte > Invalid;
}

TStructureLines DecodeStructureLines(std::string_view ABytes)
{
    // The mark is removed before splitting and before the UTF-8 test, so it counts neither as a
    // line's start nor as a multi-byte sequence.
    if (ABytes.starts_with("\xEF\xBB\xBF")) ABytes.remove_prefix(3);
    const std::vector<std::string_view> Lines = SplitStructureLines(ABytes);
    TStructureLines Result;
    Result.Lines.reserve(static_cast<qsizetype>(Lines.size()));
    if (!IsUtf8Structure(ABytes)) {
        // A teacher's file from Windows.
        for (const std::string_view Line : Lines)
            Result.Lines.append(QString::fromStdString(Win1250ToUtf8(Line)));
        return Result;
    }
    // Only the file's own byte-order mark is skipped: a line keeps whatever else it begins with.
    QStringDecoder Decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    for (size_t I = 0; I < Lines.size(); ++I) {
        // A line that is left out is not appended, so indexes in Lines no longer match file lines;
        // LeftOut keeps the 1-based file line number instead.
        if (IsValidUtf8(Lines[I]))
            Result.Lines.append(
                Decoder(QByteArrayView(Lines[I].data(), static_cast<qsizetype>(Lines[I].size()))));
        else
            Result.LeftOut.push_back(static_cast<int>(I + 1));
    }
    return Result;
}

Tsobj ParseChapterLine(const QString& ALine)
{
    Tsobj Row;
    // Only the first "=" splits the line, for example "Zlomky=a,,b" gives kap "Zlomky", exarr {a,
    // b} and exnr 2; a line without "=" keeps an empty name and treats the whole line as
    // exercises.
    const qsizetype Eq = ALine.indexOf(u'=');
    QString Rest = ALine;
    if (Eq >= 0) {
        Row.kap = ALine.left(Eq);
        Rest = ALine.mid(Eq + 1);
    }
    // Split in one pass: a long list costs no more than its length.
    Row.exarr = Rest.split(u',', Qt::SkipEmptyParts);
    Row.exnr = static_cast<int32_t>(Row.exarr.size());
    return Row;
}

QString ChooserEntry(const Tsobj& ARow)
{
    return ARow.kap % u" (" % QString::number(ARow.exnr) % u')';
}

QString ChapterOfChooserText(const QString& AText)
{
    // Teachers name chapters with blanks, so an entry's name is taken whole.
    const qsizetype Open = AText.lastIndexOf(u" (");
    if (Open >= 0 && AText.endsWith(u')')) {
        // Count is the text between " (" and the final ")": "Moje kapitola (12)" gives "12" and so
        // the name "Moje kapitola".
        const QStringView Count = QStringView(AText).sliced(Open + 2, AText.size() - Open - 3);
        const auto IsDigit = [](QChar C) { return C >= u'0' && C <= u'9'; };
        if (!Count.isEmpty() && std::all_of(Count.begin(), Count.end(), IsDigit)) return AText.left(Open);
    }
    // Fallback for text not ending in a digit count: "Zlomky x" gives "Zlomky".
    const qsizetype Blank = AText.indexOf(u' ');
    return Blank >= 0 ? AText.left(Blank) : QString();
}

bool ReadStructureFile(const std::string& AFileName, std::string& ABytes)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> File(std::fopen(AFileName.c_str(), "rb"), &std::fclose);
    if (!File) return false;
    ABytes.clear();
    char Buffer[65536];
    size_t Got;
    while ((Got = std::fread(Buffer, 1, sizeof Buffer, File.get())) > 0)
        ABytes.append(Buffer, Got);
    // The loop stops both at end of file and on error; ferror tells the two apart, and the message
    // uses errno.
    if (std::ferror(File.get())) throw EReadError("Read error on " + AFileName + ": " + std::strerror(errno));
    return true;
}
