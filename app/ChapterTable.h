// The chapter structure file: one chapter per line, "name=exercise,exercise,...".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringList>

// One chapter row: its name and its exercise names in file order (exnr == exarr.size()).
struct Tsobj {
    QString kap;
    int32_t exnr = 0;
    QStringList exarr;
};

// The file's lines, decoded, and the numbers (from 1) of the lines left out.
struct TStructureLines {
    QStringList Lines;
    std::vector<int> LeftOut;
};

// The lines of ABytes, split at CR LF, LF or CR; a line end at the very end opens no further line.
std::vector<std::string_view> SplitStructureLines(std::string_view ABytes);
// Whether the file's bytes are UTF-8: none is invalid, or its valid multi-byte sequences outnumber its
// invalid bytes (Czech Windows-1250 text is almost all invalid UTF-8).
bool IsUtf8Structure(std::string_view ABytes);
// The file's lines, a byte-order mark skipped: UTF-8 with the lines that hold invalid bytes left out, or
// else Windows-1250.
TStructureLines DecodeStructureLines(std::string_view ABytes);
// The chapter row of one line: name before the first "=", the non-empty pieces after it split at ",".
Tsobj ParseChapterLine(const QString& ALine);
// The chapter chooser's entry of a row: its name, " (", its exercise count and ")".
QString ChooserEntry(const Tsobj& ARow);
// The chapter that a chooser text names: NAME of a text NAME " (" decimal digits ")", blanks included;
// of any other text, the part before its first blank (empty when it has none).
QString ChapterOfChooserText(const QString& AText);
// Reads the whole file into ABytes. Returns false when it cannot be opened; a read error after
// opening raises EReadError naming the file.
bool ReadStructureFile(const std::string& AFileName, std::string& ABytes);
