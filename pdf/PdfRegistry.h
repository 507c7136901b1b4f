// The class registry: finds the classes that the PDF layer creates by name (fonts, image creators).
#pragma once

#include <string>

#include "platform/Classes.h"

// Enters AClass in the class table under its own name and appends (Alias, AClass) to the alias list;
// a null AClass raises EPdfInvalidValue.
void PdfLazRegisterClassAlias(TPersistentClass AClass, const std::string& Alias);
// The class named AClassName in the class table, else the class of the first alias equal to it (letter
// case ignored in both); raises EClassNotFound "No class was found" when neither exists.
TPersistentClass PdfLazFindClass(const std::string& AClassName);
// Frees the alias list at shutdown, after every unit that registered aliases has finalized.
void PdfRegistryFinalize();
