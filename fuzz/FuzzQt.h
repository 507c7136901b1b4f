// Qt as the fuzz targets use it.
#pragma once

#include <QImageReader>
#include <QtGlobal>

namespace fuzzsupport {

// Silences Qt's warnings about odd input and holds the pictures Qt reads to AMegabytes of pixels: both
// only slow the search down (a few bytes of run-length data can claim a 100 MB bitmap, which every use
// then copies).
inline void QuietQt(int AMegabytes)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QImageReader::setAllocationLimit(AMegabytes);
}

} // namespace fuzzsupport
