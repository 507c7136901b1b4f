// JPEG data's markers walked as libjpeg reads them, to say at load whether libjpeg can decode the data,
// without decoding it.
#pragma once

#include <string>
#include <string_view>

#include "platform/Classes.h"

// "invalid JPEG data: " and AMessage, libjpeg's reason for refusing the data.
std::string InvalidJpegData(const char* AMessage);

// Walks AData's markers up to its end-of-image marker, skipping bytes between them as libjpeg does, and
// makes the checks libjpeg makes of its tables, sampling factors and scan parameters before it decodes;
// the compressed data is only searched for markers. Returns the first fault for which libjpeg would
// refuse the data, worded as libjpeg words it, or "the JPEG data is truncated" when the data ends first
// (unless a skipped segment ran past its end and it ends with an end-of-image marker); empty when there
// is none. A segment after the first scan that the data's end cuts short is read on, as libjpeg reads
// it, through the end-of-image markers that libjpeg puts after the data. Raises EInvalidGraphic for data
// that is not JPEG, or ends or passes 16 MiB before its first scan header ends. The header up to the
// first scan header is the header reader's to judge first.
std::string JpegMarkerFault(std::string_view AData);

// JpegMarkerFault of AReader's file, read once from its start through a window of bounded size. AHead
// receives the bytes that the header reader may read: the marker segments up to the end of the first scan
// header and a few hundred bytes after (without a first scan, the first 16 MiB).
std::string JpegFileMarkerFault(TFileReader& AReader, std::string& AHead);
