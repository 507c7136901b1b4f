// Builds components from a stored layout in JSON:
//   {"components": [ {"class": "TPRPage", "name": "PRPage1", "bounds": [left, top, width, height],
//                     "properties": [["Visible", false], ["MarginTop", 32]], "children": [ ... ]} ]}
// Each component is made by its registered class name (letter case ignored), owned by the reader's owner,
// named, put into its parent through the parent's GetChildParent (then SetParent), given its bounds, then
// its properties in the stored order through the Qt meta-object system: numbers, booleans and strings as
// such, an enumeration by its key name ("alClient"), a set by an array of key names, a string list by an
// array of strings, a picture (TPicture*) by its kind and its file's bytes in base64:
// ["Picture", {"kind": "TJPEGImage", "data": "/9j/4AAQ..."}] ("TBitmap" for a BMP file; null or {} for
// none). When the whole tree is read, Loaded is called on every component made.
#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/Components.h"

class QObject;

// Reads the layout AJson into components owned by AOwner and returns them, parents before children.
// Top-level controls go into AOwner when it is a control. A wrong layout raises EReadError naming the
// component and the property ("Error reading PRText1.FontSize: ..."); the components made so far are
// freed, so AOwner is left as it was. With a null AOwner the caller owns every component returned.
std::vector<TComponent*> ReadComponents(const QByteArray& AJson, QObject* AOwner);
// The same from a file or a Qt resource (":/..."); a file that cannot be read raises EFOpenError.
std::vector<TComponent*> ReadComponentsFromFile(const QString& AFileName, QObject* AOwner);
