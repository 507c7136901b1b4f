// The chapter structure file: one chapter per line, "name=exercise,exercise,...".
#pragma once

#include <cstdint>
#include <string>

#include <QString>
#include <QStringList>

// One chapter row: its name and its exercise names in file order (exnr == exarr.size()).
struct Tsobj {
    QString kap;
    int32_t exnr = 0;
    QStringList exarr;
};

// The file's bytes as text: UTF-8 (a byte-order mark skipped), or Windows-1250 when not valid UTF-8.
QString DecodeStructureText(const std::string& ABytes);
// The lines of AText, split at CR LF, LF or CR; a line end at the very end opens no further line.
QStringList SplitStructureLines(const QString& AText);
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
