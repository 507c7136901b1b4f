// The line-list text of the multi-line items: lines joined into one text and a text split into lines.
#pragma once

#include <QString>
#include <QStringList>

// The lines as one text, each line followed by CR LF.
QString JoinLines(const QStringList& ALines);
// The joined lines with characters of code 32 or below trimmed from both ends.
QString LinesText(const QStringList& ALines);
// AText split at CR LF, CR or LF; a final line break ends the last line without starting another.
QStringList SplitLines(const QString& AText);
