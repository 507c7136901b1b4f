// The PDF writer's unit header: include this to use the object model, the document and its canvas.
#pragma once

#include "pdf/PdfCanvas.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfInfo.h"
#include "pdf/PdfOutlines.h"
#include "pdf/PdfTypes.h"
#include "pdf/PdfXref.h"
