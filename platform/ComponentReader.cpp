/*
 * Turns a JSON layout into live components in one pass. TReader::Read parses the document and
 * walks the components array depth-first; for each entry it creates the class, then sets owner,
 * name, parent, bounds and properties in that order, and then reads its children. Each component
 * made is recorded in FRead as soon as it exists. Only after the whole tree has been read is
 * Loaded called on each one, in creation order. Every failure ends as an EReadError naming its
 * place, whether it comes from the JSON checks here or from a platform exception passed through
 * Guarded, and Read then deletes everything it made.
 */
#include "platform/ComponentReader.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPointer>

#include "platform/Graphics.h"

namespace {

// Every reading error passes through here, so each message has the form "Error reading <place>:
// <problem>", e.g. "Error reading PRText1.FontSize: expected a whole number, got 3.5".
[[noreturn]] void Fail(const QString& AWhere, const QString& AProblem)
{
    throw EReadError(("Error reading " + AWhere + ": " + AProblem).toStdString());
}

// Runs AStep; a platform exception from it is raised again naming AWhere.
template <class F> void Guarded(const QString& AWhere, F&& AStep)
{
    // An EReadError is passed on unchanged, so a message that already names its place is not
    // wrapped a second time. Any other platform Exception keeps its text and gains AWhere.
    // Exceptions outside that hierarchy are not caught.
    try {
        AStep();
    } catch (const EReadError&) {
        throw;
    } catch (const Exception& E) {
        Fail(AWhere, QString::fromStdString(E.Message()));
    }
}

// Supplies the "got ..." part of type errors; an undefined value, such as a missing key, reads as
// "nothing".
QString JsonKind(const QJsonValue& AValue)
{
    switch (AValue.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("nothing");
    }
}

[[noreturn]] void FailType(const QString& AWhere, const QString& AExpected, const QJsonValue& AValue)
{
    Fail(AWhere, "expected " + AExpected + ", got " + JsonKind(AValue));
}

// The property of AObject named AName; an exact match first, then ignoring letter case.
int FindProperty(const QMetaObject* AMeta, const QString& AName)
{
    // indexOfProperty also finds inherited properties. The meta-object keeps property names as
    // 8-bit strings, hence the Latin-1 conversion.
    const int Exact = AMeta->indexOfProperty(AName.toLatin1().constData());
    if (Exact >= 0) return Exact;
    // The case-insensitive fallback takes the first match in index order, where base-class
    // properties come first, so "visible" finds Visible.
    for (int I = 0; I < AMeta->propertyCount(); ++I)
        if (AName.compare(QLatin1String(AMeta->property(I).name()), Qt::CaseInsensitive) == 0) return I;
    return -1;
}

// An enumeration or set value of type AType holding AValue, whatever the type's size.
QVariant EnumVariant(QMetaType AType, qint64 AValue)
{
    // A property typed as plain int, or one whose type Qt does not know, takes an int variant
    // directly.
    if (AType.id() == QMetaType::Int || !AType.isValid()) return QVariant(static_cast<int>(AValue));
    QVariant Result(AType);
    void* Data = Result.data();
    // The variant is default-constructed with the enum's own type, and its storage is overwritten
    // with the value narrowed to that type's size. Sizes other than 1, 2 and 8 take 4 bytes.
    switch (AType.sizeOf()) {
    case 1: {
        const auto V = static_cast<int8_t>(AValue);
        std::memcpy(Data, &V, 1);
        break;
    }
    case 2: {
        const auto V = static_cast<int16_t>(AValue);
        std::memcpy(Data, &V, 2);
        break;
    }
    case 8:
        std::memcpy(Data, &AValue, 8);
        break;
    default: {
        const auto V = static_cast<int32_t>(AValue);
        std::memcpy(Data, &V, 4);
        break;
    }
    }
    return Result;
}

QVariant EnumValue(const QMetaProperty& AProp, const QJsonValue& AValue, const QString& AWhere)
{
    const QMetaEnum Enum = AProp.enumerator();
    const QString TypeName = QLatin1String(Enum.name());
    qint64 Value = 0;
    // A set property is an array of key names whose values are OR-ed together: two names give both
    // bits, an empty array gives 0, and a repeated name changes nothing.
    if (Enum.isFlag()) {
        if (!AValue.isArray()) FailType(AWhere, "an array of " + TypeName + " names", AValue);
        for (const QJsonValue& Item : AValue.toArray()) {
            if (!Item.isString()) FailType(AWhere, "an array of " + TypeName + " names", Item);
            bool Ok = false;
            const int Bit = Enum.keyToValue(Item.toString().toLatin1().constData(), &Ok);
            if (!Ok) Fail(AWhere, "unknown " + TypeName + " value \"" + Item.toString() + "\"");
            Value |= Bit;
        }
    } else {
        // A plain enumeration is a single key name, which is turned into its value by keyToValue.
        if (!AValue.isString()) FailType(AWhere, "a " + TypeName + " name", AValue);
        bool Ok = false;
        Value = Enum.keyToValue(AValue.toString().toLatin1().constData(), &Ok);
        if (!Ok) Fail(AWhere, "unknown " + TypeName + " value \"" + AValue.toString() + "\"");
    }
    return EnumVariant(AProp.metaType(), Value);
}

// A whole JSON number in [AMin, AMax], else an error naming the property.
qint64 WholeNumber(const QJsonValue& AValue, double AMin, double AMax, const QString& AWhere)
{
    // The checks run in this order: a non-number is a type error, 3.5 fails as not whole, and a
    // whole number outside [AMin, AMax] fails as out of range. With the bounds the callers pass,
    // the cast only sees values that fit.
    if (!AValue.isDouble()) FailType(AWhere, "a whole number", AValue);
    const double D = AValue.toDouble();
    if (D != std::trunc(D)) Fail(AWhere, "expected a whole number, got " + QString::number(D, 'g', 17));
    if (D < AMin || D > AMax) Fail(AWhere, "the number " + QString::number(D, 'g', 17) + " is out of range");
    return static_cast<qint64>(D);
}

template <class T> QVariant IntegerValue(const QJsonValue& AValue, const QString& AWhere)
{
    // Beyond 2^53 a JSON number is no longer exact.
    constexpr double Exact = 9007199254740992.0;
    // The accepted range is T's range cut to ±2^53. For int that is [-2147483648, 2147483647]; for
    // uchar it is [0, 255], so 300 is out of range; for qulonglong it stops at 2^53.
    const double Min = std::max(static_cast<double>(std::numeric_limits<T>::min()), -Exact);
    const double Max = std::min(static_cast<double>(std::numeric_limits<T>::max()), Exact);
    return QVariant::fromValue(static_cast<T>(WholeNumber(AValue, Min, Max, AWhere)));
}

// The JSON value as a QVariant of the property's type; anything else raises.
QVariant PropertyValue(const QMetaProperty& AProp, const QJsonValue& AValue, const QString& AWhere)
{
    // Enumerations are checked before the switch, because their metaType is the enum's own type
    // rather than any of the cases below.
    if (AProp.isEnumType()) return EnumValue(AProp, AValue, AWhere);
    switch (AProp.metaType().id()) {
    case QMetaType::Bool:
        if (!AValue.isBool()) FailType(AWhere, "a boolean", AValue);
        return QVariant(AValue.toBool());
    case QMetaType::Int:
        return IntegerValue<int>(AValue, AWhere);
    case QMetaType::UInt:
        return IntegerValue<uint>(AValue, AWhere);
    case QMetaType::Short:
        return IntegerValue<short>(AValue, AWhere);
    case QMetaType::UShort:
        return IntegerValue<ushort>(AValue, AWhere);
    case QMetaType::SChar:
        return IntegerValue<signed char>(AValue, AWhere);
    case QMetaType::UChar:
        return IntegerValue<uchar>(AValue, AWhere);
    case QMetaType::Long:
        return IntegerValue<long>(AValue, AWhere);
    case QMetaType::ULong:
        return IntegerValue<ulong>(AValue, AWhere);
    case QMetaType::LongLong:
        return IntegerValue<qlonglong>(AValue, AWhere);
    case QMetaType::ULongLong:
        return IntegerValue<qulonglong>(AValue, AWhere);
    case QMetaType::Double:
        if (!AValue.isDouble()) FailType(AWhere, "a number", AValue);
        return QVariant(AValue.toDouble());
    case QMetaType::Float:
        if (!AValue.isDouble()) FailType(AWhere, "a number", AValue);
        return QVariant(static_cast<float>(AValue.toDouble()));
    case QMetaType::QString:
        if (!AValue.isString()) FailType(AWhere, "a string", AValue);
        return QVariant(AValue.toString());
    case QMetaType::QByteArray:
        // A byte array is stored in the layout as text and becomes that text's UTF-8 bytes.
        if (!AValue.isString()) FailType(AWhere, "a string", AValue);
        return QVariant(AValue.toString().toUtf8());
    case QMetaType::QStringList: {
        if (!AValue.isArray()) FailType(AWhere, "an array of strings", AValue);
        QStringList List;
        for (const QJsonValue& Item : AValue.toArray()) {
            if (!Item.isString()) FailType(AWhere, "an array of strings", Item);
            List << Item.toString();
        }
        return QVariant(List);
    }
    default:
        // Any other type cannot come from JSON and is reported with its C++ type name; picture
        // properties never reach here because WriteProperty sends them to PictureValue.
        Fail(AWhere, "properties of type " + QLatin1String(AProp.typeName()) + " cannot be stored");
    }
}

// A stored picture: {"kind": its class name, "data": its file's bytes in base64}; null or {} is none.
// The picture is decoded here, so a property setter only decides whether it takes that kind.
std::unique_ptr<TPicture> PictureValue(const QJsonValue& AValue, const QString& AWhere)
{
    // null gives no picture, so the property is written a null pointer. {} passes the key check
    // below and gives an empty TPicture.
    if (AValue.isNull()) return nullptr;
    if (!AValue.isObject()) FailType(AWhere, QStringLiteral("a picture object or null"), AValue);
    const QJsonObject Form = AValue.toObject();
    for (auto It = Form.begin(); It != Form.end(); ++It)
        if (It.key() != QLatin1String("kind") && It.key() != QLatin1String("data"))
            Fail(AWhere, "unknown entry \"" + It.key() + "\"");
    auto Picture = std::make_unique<TPicture>();
    if (Form.isEmpty()) return Picture;

    // A non-empty form needs both keys, so {"data": ...} alone fails on the missing kind.
    const QJsonValue Kind = Form.value(QLatin1String("kind"));
    if (!Kind.isString()) FailType(AWhere, QStringLiteral("a picture kind name"), Kind);
    // NewGraphic chooses the graphic class by kind name; a null result means that kind is unknown.
    std::unique_ptr<TGraphic> Graphic = NewGraphic(Kind.toString().toStdString());
    if (!Graphic) Fail(AWhere, "unknown picture kind \"" + Kind.toString() + "\"");
    const QJsonValue Data = Form.value(QLatin1String("data"));
    if (!Data.isString()) FailType(AWhere, QStringLiteral("the picture's bytes in base64"), Data);
    // With this option decoding stops at the first invalid character instead of skipping it, and
    // the result then tests false.
    const auto Bytes =
        QByteArray::fromBase64Encoding(Data.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!Bytes) Fail(AWhere, QStringLiteral("the picture data is not valid base64"));

    // The bytes are copied into a memory stream that is rewound to position 0, so the load starts
    // at the first byte.
    TMemoryStream Stream;
    Stream.WriteBuffer(Bytes.decoded.constData(), Bytes.decoded.size());
    Stream.SetPosition(0);
    // A graphic that cannot load these bytes raises an EReadError naming the property.
    Guarded(AWhere, [&] { Graphic->LoadFromStream(Stream); });
    Picture->SetGraphic(std::move(Graphic));
    return Picture;
}

// Holds the state of one read: the owner that each component is given to, and the components made
// so far, which Read frees if the read fails.
class TReader {
public:
    explicit TReader(QObject* AOwner) : FOwner(AOwner) {}

    // Components are created parents first, so Loaded runs on a parent before its children, and
    // the result lists them in the same order.
    std::vector<TComponent*> Read(const QByteArray& AJson)
    {
        try {
            ReadDocument(AJson);
            // A component destroyed in the meantime, for instance by another component's Loaded,
            // has a null pointer here and is skipped.
            for (const QPointer<TComponent>& Component : FRead)
                if (Component) Loaded(Component);
        } catch (...) {
            // Any failure, including one from Loaded, frees the components made, newest first.
            // Children therefore go before their parents, and each one unlinks itself from its
            // parent's child list. Pointers that are already null delete nothing. The exception is
            // then rethrown unchanged.
            for (auto It = FRead.rbegin(); It != FRead.rend(); ++It)
                delete It->data();
            throw;
        }
        // Only components that are still alive are returned.
        std::vector<TComponent*> Result;
        for (const QPointer<TComponent>& Component : FRead)
            if (Component) Result.push_back(Component);
        return Result;
    }

private:
    void ReadDocument(const QByteArray& AJson)
    {
        QJsonParseError Error;
        const QJsonDocument Doc = QJsonDocument::fromJson(AJson, &Error);
        const QString Where = QStringLiteral("layout");
        // The document is null when parsing fails; the message then carries Qt's error text and
        // the byte offset.
        if (Doc.isNull()) Fail(Where, Error.errorString() + " at offset " + QString::number(Error.offset));
        if (!Doc.isObject()) Fail(Where, QStringLiteral("expected an object holding \"components\""));
        const QJsonObject Root = Doc.object();
        // The root may hold only "components", so a misspelt key is rejected rather than ignored.
        for (auto It = Root.begin(); It != Root.end(); ++It)
            if (It.key() != QLatin1String("components")) Fail(Where, "unknown entry \"" + It.key() + "\"");
        const QJsonValue List = Root.value(QLatin1String("components"));
        if (!List.isArray()) FailType(Where + ".components", QStringLiteral("an array"), List);
        // qobject_cast gives null for a null owner or one that is not a control; Place then leaves
        // the top-level components without a parent.
        TControl* OwnerControl = qobject_cast<TControl*>(FOwner);
        ReadList(List.toArray(), OwnerControl, Where);
    }

    void ReadList(const QJsonArray& AList, TComponent* AParent, const QString& AParentWhere)
    {
        for (const QJsonValue& Item : AList) {
            // At the top level this error is placed as "layout.children"; below it, as
            // "<parent>.children".
            if (!Item.isObject())
                FailType(AParentWhere + ".children", QStringLiteral("component objects"), Item);
            ReadComponent(Item.toObject(), AParent);
        }
    }

    void ReadComponent(const QJsonObject& AObject, TComponent* AParent)
    {
        const QJsonValue ClassValue = AObject.value(QLatin1String("class"));
        const QJsonValue NameValue = AObject.value(QLatin1String("name"));
        // "name" may be missing, which reads as an empty name, but if it is present it must be a
        // string.
        if (!NameValue.isUndefined() && !NameValue.isString())
            FailType(QStringLiteral("a component name"), QStringLiteral("a string"), NameValue);
        const QString Name = NameValue.toString();
        // Where names the component in later messages: its name, or "an unnamed <class>" once the
        // class is known, and before that "an unnamed component".
        QString Where = Name.isEmpty() ? QStringLiteral("an unnamed component") : Name;
        if (!ClassValue.isString()) FailType(Where + ".class", QStringLiteral("a class name"), ClassValue);
        const QString ClassName = ClassValue.toString();
        if (Name.isEmpty()) Where = "an unnamed " + ClassName;
        // Only the five known keys are allowed, so misspellings fail instead of being dropped.
        for (auto It = AObject.begin(); It != AObject.end(); ++It)
            if (!QStringList{"class", "name", "bounds", "properties", "children"}.contains(It.key()))
                Fail(Where, "unknown entry \"" + It.key() + "\"");

        // The component is created and given its owner first, so the SetName check sees the
        // owner's other components. It is placed before its bounds and properties are set. Its
        // children are read last, so they go into a parent whose properties are already set.
        TComponent* Component = Create(ClassName, Where);
        Guarded(Where, [&] { Component->SetName(Name); });
        Place(Component, AParent, Where);
        // Without "bounds" the control keeps its own bounds; "bounds": null counts as present and
        // must be valid.
        if (AObject.contains(QLatin1String("bounds")))
            ReadBounds(Component, AObject.value(QLatin1String("bounds")), Where);
        const QJsonValue Properties = AObject.value(QLatin1String("properties"));
        if (!Properties.isUndefined()) ReadProperties(Component, Properties, Where);
        const QJsonValue Children = AObject.value(QLatin1String("children"));
        if (!Children.isUndefined()) {
            if (!Children.isArray()) FailType(Where + ".children", QStringLiteral("an array"), Children);
            ReadList(Children.toArray(), Component, Where);
        }
    }

    TComponent* Create(const QString& AClassName, const QString& AWhere)
    {
        // GetClass looks the class up by name, and Class->Create builds the object without an
        // owner.
        const TPersistentClass Class = GetClass(AClassName.toStdString());
        if (!Class) Fail(AWhere, "class " + AClassName + " not found");
        std::unique_ptr<TPersistent> Made;
        Guarded(AWhere, [&] { Made = Class->Create(); });
        auto* Component = dynamic_cast<TComponent*>(Made.get());
        // When the class is not a component, Made still owns the object and frees it as Fail
        // throws.
        if (!Component) Fail(AWhere, "class " + AClassName + " is not a component");
        // From here on FRead, not Made, is what frees the component if reading fails.
        Made.release();
        FRead.emplace_back(Component);
        // SetOwner makes FOwner the QObject parent, so after a successful read the owner frees the
        // component along with itself.
        Guarded(AWhere, [&] { Component->SetOwner(FOwner); });
        return Component;
    }

    // Puts a control into its parent's child-placement target; other components take no parent.
    void Place(TComponent* AComponent, TComponent* AParent, const QString& AWhere)
    {
        auto* Control = qobject_cast<TControl*>(AComponent);
        // Only a control with a parent entry is placed. A control listed under a non-control is an
        // error, because only controls keep child lists.
        if (!Control || !AParent) return;
        auto* ParentControl = qobject_cast<TControl*>(AParent);
        if (!ParentControl) Fail(AWhere, AParent->GetName() + " is not a control and cannot hold " + AWhere);
        // GetChildParent can redirect to an inner control. A refusal from SetParent, such as the
        // cycle check, is reported under "<name>.Parent".
        Guarded(AWhere + ".Parent", [&] { Control->SetParent(ParentControl->GetChildParent()); });
    }

    void ReadBounds(TComponent* AComponent, const QJsonValue& ABounds, const QString& AWhere)
    {
        const QString Where = AWhere + ".bounds";
        auto* Control = qobject_cast<TControl*>(AComponent);
        if (!Control) Fail(Where, QStringLiteral("only controls have bounds"));
        // The bounds must be exactly four entries, each a whole number in int range: [10, 20, 300,
        // 40] becomes SetBounds(10, 20, 300, 40).
        if (!ABounds.isArray() || ABounds.toArray().size() != 4)
            FailType(Where, QStringLiteral("an array [left, top, width, height]"), ABounds);
        int B[4];
        for (int I = 0; I < 4; ++I)
            B[I] = static_cast<int>(WholeNumber(ABounds.toArray().at(I), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max(), Where));
        Guarded(Where, [&] { Control->SetBounds(B[0], B[1], B[2], B[3]); });
    }

    void ReadProperties(TComponent* AComponent, const QJsonValue& AList, const QString& AWhere)
    {
        if (!AList.isArray())
            FailType(AWhere + ".properties", QStringLiteral("an array of [name, value] pairs"), AList);
        // Entries are applied in stored order, so a setter can rely on earlier entries and a later
        // entry for the same property wins.
        for (const QJsonValue& Entry : AList.toArray()) {
            // Pair is taken before the type check; a non-array entry gives an empty array, which
            // the size test rejects as well.
            const QJsonArray Pair = Entry.toArray();
            if (!Entry.isArray() || Pair.size() != 2 || !Pair.at(0).isString())
                FailType(AWhere + ".properties", QStringLiteral("[name, value] pairs"), Entry);
            WriteProperty(AComponent, Pair.at(0).toString(), Pair.at(1), AWhere);
        }
    }

    void WriteProperty(TComponent* AComponent, const QString& AName, const QJsonValue& AValue,
                       const QString& AWhere)
    {
        // The place is the property name as written in the layout, e.g. "PRText1.FontSize".
        const QString Where = AWhere + "." + AName;
        const QMetaObject* Meta = AComponent->metaObject();
        const int Index = FindProperty(Meta, AName);
        if (Index < 0) Fail(Where, "no such property in " + AComponent->ClassName());
        const QMetaProperty Prop = Meta->property(Index);
        if (!Prop.isWritable()) Fail(Where, QStringLiteral("the property is read-only"));
        // A picture property is written a pointer, so the picture must outlive the write.
        std::unique_ptr<TPicture> Picture;
        QVariant Value;
        // TPicture* properties bypass PropertyValue. The picture lives in Picture only until this
        // method returns, so the setter must copy or take what it needs during the write.
        if (Prop.metaType() == QMetaType::fromType<TPicture*>()) {
            Picture = PictureValue(AValue, Where);
            Value = QVariant::fromValue(Picture.get());
        } else {
            Value = PropertyValue(Prop, AValue, Where);
        }
        bool Written = false;
        Guarded(Where, [&] { Written = Prop.write(AComponent, Value); });
        // write returns false when Qt cannot convert Value to the property's type.
        if (!Written) Fail(Where, "a " + QLatin1String(Prop.typeName()) + " value cannot be written");
    }

    void Loaded(TComponent* AComponent)
    {
        // Names the component as ReadComponent does, using the class form when it has no name.
        const QString Where =
            AComponent->GetName().isEmpty() ? "an unnamed " + AComponent->ClassName() : AComponent->GetName();
        Guarded(Where, [&] { AComponent->Loaded(); });
    }

    // Given to every component as owner; when it is a control, it also holds the top-level
    // controls. May be null.
    QObject* FOwner;
    // Every component made, in creation order. A QPointer turns null when its component is
    // destroyed elsewhere, so neither Loaded nor the cleanup touches a deleted object.
    std::vector<QPointer<TComponent>> FRead;
};

} // namespace

// A fresh TReader for each call, so no state carries over from one read to the next.
std::vector<TComponent*> ReadComponents(const QByteArray& AJson, QObject* AOwner)
{
    return TReader(AOwner).Read(AJson);
}

std::vector<TComponent*> ReadComponentsFromFile(const QString& AFileName, QObject* AOwner)
{
    QFile File(AFileName);
    // QFile also opens Qt resource paths. Qt's error text is appended to the message, and the
    // whole file is read in one go.
    if (!File.open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file \"" + AFileName.toStdString() + "\". " +
                          File.errorString().toStdString());
    return TReader(AOwner).Read(File.readAll());
}
