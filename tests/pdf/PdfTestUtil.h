// Helpers of the tests that look at what the PDF writer produced: saved documents, the text forms of
// objects and the content of pages. Header-only, so the report and CID font tests can use them too.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pdf/PdfDoc.h"

namespace pdftest {

// The bytes of the whole file ADoc saves.
inline std::string Save(TPdfDoc& ADoc)
{
    TMemoryStream Out;
    ADoc.SaveToStream(Out);
    return Out.DataString();
}

// The text form of an object where it is used: a direct one's value, a registered one's reference.
inline std::string Written(TPdfObject& AObject)
{
    TMemoryStream S;
    AObject.WriteToStream(S);
    return S.DataString();
}

// A registered object as the file holds it, "N G obj" to "endobj".
inline std::string ValueWritten(TPdfObject& AObject)
{
    TMemoryStream S;
    AObject.WriteValueToStream(S);
    return S.DataString();
}

// The body of a registered object, without its "N G obj" and "endobj" framing.
inline std::string Body(TPdfObject& AObject)
{
    std::string Text = ValueWritten(AObject);
    Text.erase(0, Text.find("\r\n") + 2);
    Text.erase(Text.size() - std::string("\r\nendobj\r\n").size());
    return Text;
}

// The content stream of APage as text; a page without one raises std::bad_cast.
inline std::string ContentsOf(TPdfDictionary* APage)
{
    return dynamic_cast<TPdfStream&>(*APage->ValueByName("Contents")).Stream().DataString();
}

// An image object without data, with the attributes the document accepts: Type XObject, Subtype Image.
inline std::unique_ptr<TPdfImage> EmptyImage(TPdfXref* AXref)
{
    auto Image = std::make_unique<TPdfImage>(AXref);
    Image->Attributes().AddNameItem("Type", "XObject");
    Image->Attributes().AddNameItem("Subtype", "Image");
    return Image;
}

// An open document with one page, its canvas bound to that page.
class TCanvasFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Doc.NewDoc();
        Doc.AddPage();
        Canvas = Doc.GetCanvas();
    }

    // The bound page's content stream.
    std::string Contents() { return ContentsOf(Canvas->GetPage()); }

    // The bytes that AFunc appends to the bound page's content stream.
    std::string Written(const std::function<void()>& AFunc)
    {
        const size_t Before = Contents().size();
        AFunc();
        return Contents().substr(Before);
    }

    TPdfDoc Doc;
    TPdfCanvas* Canvas = nullptr;
};

} // namespace pdftest
