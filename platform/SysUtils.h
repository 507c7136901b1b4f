// Run-time basics shared by every layer: the exception family and a few string helpers.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

// Base of every exception the system raises; carries one message.
class Exception : public std::exception {
public:
    explicit Exception(std::string AMessage) : FMessage(std::move(AMessage)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

// Declares an exception class that only narrows its base.
#define VD_DECLARE_EXCEPTION(Name, Base)                                                                     \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    }

VD_DECLARE_EXCEPTION(EConvertError, Exception);     // a text that is not a valid value
VD_DECLARE_EXCEPTION(EInvalidOperation, Exception); // a call in the wrong state
VD_DECLARE_EXCEPTION(EClassNotFound, Exception);    // a class name the class table lacks
VD_DECLARE_EXCEPTION(EListError, Exception);        // an index outside a list
VD_DECLARE_EXCEPTION(EStreamError, Exception);      // base of the stream failures
VD_DECLARE_EXCEPTION(EReadError, EStreamError);
VD_DECLARE_EXCEPTION(EWriteError, EStreamError);
VD_DECLARE_EXCEPTION(EFOpenError, EStreamError);
VD_DECLARE_EXCEPTION(EFCreateError, EStreamError);

// Raises EListError "List index (N) out of bounds" unless 0 <= AIndex < ACount.
void CheckListIndex(long long AIndex, long long ACount);

// ASCII-only case folding, as the class table and the variant lists compare names.
std::string UpperCase(std::string_view S);
bool SameText(std::string_view A, std::string_view B);

// The parts joined into one string. Built by appending to a reserved string: GCC 12 warns falsely
// (-Wrestrict) about the insert that `"literal" + std::string` inlines.
inline std::string Concatenated(std::initializer_list<std::string_view> AParts)
{
    std::string::size_type Size = 0;
    for (const std::string_view Part : AParts)
        Size += Part.size();
    std::string Result;
    Result.reserve(Size);
    for (const std::string_view Part : AParts)
        Result.append(Part);
    return Result;
}
