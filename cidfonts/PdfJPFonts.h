// The sixteen Japanese CID faces: fixed-pitch and proportional Gothic and Mincyo, each plain, bold,
// italic and bold italic, over Adobe-Japan1.
#pragma once

#include <string>

#include "cidfonts/PdfType0Font.h"

// A Japanese face: its font objects come from the Adobe-Japan1 tables.
class TPdfJpFont : public TPdfCIDFace {
protected:
    const TCidFontTables& Tables() const override;
};

// A fixed-pitch face over 90ms-RKSJ-H: CIDs 231..631 half wide, the rest DW.
class TPdfJpFixedFont : public TPdfJpFont {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;

protected:
    void AddDescendantFontItem(TPdfDictionary* ADescendantFont) override;
};

// "Gothic".
class TPdfGothic : public TPdfJpFixedFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "Gothic,Bold".
class TPdfGothicBold : public TPdfJpFixedFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "Gothic,Italic".
class TPdfGothicItalic : public TPdfJpFixedFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "Gothic,BoldItalic".
class TPdfGothicBoldItalic : public TPdfJpFixedFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "Mincyo".
class TPdfMincyo : public TPdfJpFixedFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "Mincyo,Bold".
class TPdfMincyoBold : public TPdfJpFixedFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "Mincyo,Italic".
class TPdfMincyoItalic : public TPdfJpFixedFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "Mincyo,BoldItalic".
class TPdfMincyoBoldItalic : public TPdfJpFixedFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// A proportional face over 90msp-RKSJ-H.
class TPdfJpProportionalFont : public TPdfJpFont {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// "PGothic".
class TPdfPGothic : public TPdfJpProportionalFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
    void AddDescendantFontItem(TPdfDictionary* ADescendantFont) override;
};

// "PGothic,Bold".
class TPdfPGothicBold : public TPdfPGothic {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "PGothic,Italic".
class TPdfPGothicItalic : public TPdfPGothic {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "PGothic,BoldItalic".
class TPdfPGothicBoldItalic : public TPdfPGothic {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "PMincyo".
class TPdfPMincyo : public TPdfJpProportionalFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
    void AddDescendantFontItem(TPdfDictionary* ADescendantFont) override;
};

// "PMincyo,Bold".
class TPdfPMincyoBold : public TPdfPMincyo {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "PMincyo,Italic".
class TPdfPMincyoItalic : public TPdfPMincyo {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// "PMincyo,BoldItalic".
class TPdfPMincyoBoldItalic : public TPdfPMincyo {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// Registers the sixteen Japanese faces under their font names (Gothic, Gothic,Bold, ...).
void PdfJPFontsInitialize();
// Takes the sixteen Japanese classes out of the class table; their aliases stay.
void PdfJPFontsFinalize();
