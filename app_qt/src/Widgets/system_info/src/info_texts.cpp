/*
 * Turns the service's raw names, numbers and English lines into text of the current language.
 * Title lines go to the dictionary first and then through the helpers that recognise fixed line
 * patterns. Attribute values are formatted by a kind that kinds() assigns to the attribute's name.
 * In the helpers for title lines an empty string means "not mine", which lets titleLine() try the
 * next one. Both paths share withUnit(), percent() and notAvailable(), so units and unknown values
 * read the same everywhere.
 */
#include "widgets/info_texts.h"

#include <QRegularExpression>
#include <QStringList>

#include <map>

#include "foundation/dictionary.h"
#include "foundation/text_helpers.h"

namespace info_texts {

namespace {

const char* const kNotAvailable = "N/A";
// The index is the power of 1024, so the order matters. The names are also the endings of the
// "Unit_" dictionary keys, and byteText() lists the same units in its pattern.
const char* const kByteUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
constexpr int kByteUnitCount = static_cast<int>(sizeof(kByteUnits) / sizeof(kByteUnits[0]));

// The dictionary's text for the key; empty when it has none.
QString dictionaryText(const QString& key)
{
    const QString text = QtUI::Dictionary::instance().lookup(key);
    // lookup() gives the key back when it has no entry, so an entry whose text equals its key
    // counts as missing too.
    return text == key ? QString() : text;
}

QString notAvailable() { return translate(kNotAvailable); }

QString withUnit(const QString& number, const QString& unit) { return number + " " + translate("Unit_" + unit); }

// The files write a percent sign as "%%", the printf way.
QString percent(double value)
{
    // Rounds to whole percent: 87.4 becomes 87. The doubled sign is reduced only after the number
    // has been filled in.
    return translate("InfoPercent", {QString::number(value, 'f', 0)}).replace("%%", "%");
}

enum class Kind { Bytes, Megahertz, Pixels, DotsPerInch, Inches, Charge, MilliampereHours, Megapixels, Count, YesNo };

// What the service's attribute names hold (the model's members of those names).
const std::map<QString, Kind>& kinds()
{
    // Built once, on the first call. A name that is not listed here gets no unit, and its value is
    // shown as text.
    static const std::map<QString, Kind> table = {
        {"size", Kind::Bytes},
        {"memory", Kind::Bytes},
        {"frequency", Kind::Megahertz},
        {"widthPixels", Kind::Pixels},
        {"heightPixels", Kind::Pixels},
        {"pictureWidthPixels", Kind::Pixels},
        {"pictureHeightPixels", Kind::Pixels},
        {"videoWidthPixels", Kind::Pixels},
        {"videoHeightPixels", Kind::Pixels},
        {"xDpi", Kind::DotsPerInch},
        {"yDpi", Kind::DotsPerInch},
        {"diagonal", Kind::Inches},
        {"level", Kind::Charge},
        {"mah", Kind::MilliampereHours},
        {"pictureResolutionMP", Kind::Megapixels},
        {"videoResolutionMP", Kind::Megapixels},
        {"cores", Kind::Count},
        {"threads", Kind::Count},
        {"gpuCount", Kind::Count},
        {"isRemovable", Kind::YesNo},
        {"isCharging", Kind::YesNo},
        {"isConnected", Kind::YesNo},
        {"enabled", Kind::YesNo},
        {"hasAutofocus", Kind::YesNo},
        {"hasFlash", Kind::YesNo},
        {"hasFaceDetection", Kind::YesNo},
        {"hasHdr", Kind::YesNo},
        {"hasTouchFocus", Kind::YesNo},
    };
    return table;
}

QString numberText(Kind kind, double value)
{
    // Comes before the check for negative values, so a yes-or-no attribute does not read as
    // unknown.
    if (kind == Kind::YesNo) return translate(value != 0 ? "Yes" : "No");
    // the model's defaults for what it could not find
    if (value < 0) return notAvailable();
    switch (kind) {
    // The number arrives as a double, which holds whole byte counts exactly up to 2^53.
    case Kind::Bytes: return byteSize(static_cast<qint64>(value));
    case Kind::Megahertz: return withUnit(QString::number(value, 'f', 0), "MHz");
    case Kind::Pixels: return withUnit(QString::number(value, 'f', 0), "px");
    case Kind::DotsPerInch: return QString::number(value, 'f', 0) + " dpi";
    case Kind::Inches: return QString::number(value, 'f', 1) + QChar(0x2033);  // double prime
    // 0.87 becomes 87 here, whereas chargeText() reads a number that is already in percent.
    case Kind::Charge: return percent(value * 100);  // a fraction of the full charge
    case Kind::MilliampereHours: return withUnit(QString::number(value, 'f', 0), "mAh");
    case Kind::Megapixels: return withUnit(QString::number(value, 'f', 1), "MP");
    // A count needs no unit and falls to the plain number below. YesNo has returned above and is
    // listed to complete the switch.
    case Kind::Count:
    case Kind::YesNo: break;
    }
    return QString::number(value, 'f', 0);
}

// The service's core text: "Number of cores: 8 Number of logical processors: 16", or either
// part alone.
QString coreText(const QString& line)
{
    // The anchors demand the whole line, so a line matches at most one of the three patterns and
    // longer texts stay untouched.
    static const QRegularExpression both("^Number of cores: (\\d+) Number of logical processors: (\\d+)$");
    static const QRegularExpression cores("^Number of cores: (\\d+)$");
    static const QRegularExpression threads("^Number of logical processors: (\\d+)$");
    if (const auto m = both.match(line); m.hasMatch())
        return translate("InfoCoresAndLogicalProcessors", {m.captured(1), m.captured(2)});
    if (const auto m = cores.match(line); m.hasMatch()) return translate("InfoCores", {m.captured(1)});
    if (const auto m = threads.match(line); m.hasMatch()) return translate("InfoLogicalProcessors", {m.captured(1)});
    return QString();
}

// The service's byte text: "16 GiB".
QString byteText(const QString& line)
{
    static const QRegularExpression bytes("^(-?\\d+) (B|KiB|MiB|GiB|TiB|PiB|EiB|ZiB|YiB)$");
    const auto m = bytes.match(line);
    if (!m.hasMatch()) return QString();
    // "16 GiB" keeps its number and gets the translated unit; "-1 B" stands for an unknown size.
    return m.captured(1).startsWith('-') ? notAvailable() : withUnit(m.captured(1), m.captured(2));
}

// The service's battery line: the charge in percent, then "connected" or "disconnected".
QString chargeText(const QString& line)
{
    // The number may have a fraction or an exponent: "1e+02%, connected" is read as 100.
    static const QRegularExpression charge("^(-?[0-9.e+]+)%, (connected|disconnected)$");
    const auto m = charge.match(line);
    if (!m.hasMatch()) return QString();
    const double level = m.captured(1).toDouble();
    const QString shown = level < 0 ? notAvailable() : percent(level);
    return translate(m.captured(2) == "connected" ? "InfoBatteryConnected" : "InfoBatteryDisconnected", {shown});
}

}  // namespace

QString titleLine(const QString& line)
{
    // The dictionary comes first, so an entry for a complete line wins over the patterns below.
    if (const QString text = dictionaryText(line); !text.isEmpty()) return text;
    // a display of unknown size
    if (line == "-1x-1") return notAvailable();
    // The first helper with a non-empty result decides. A line that none of them knows is returned
    // unchanged.
    for (QString (*rebuild)(const QString&) : {coreText, byteText, chargeText})
        if (const QString text = rebuild(line); !text.isEmpty()) return text;
    return line;
}

QString attributeName(const QString& name)
{
    // The prefixed key lets an attribute have a text of its own, even when the bare name is a key
    // with another meaning.
    if (const QString text = dictionaryText("Info_" + name); !text.isEmpty()) return text;
    return translate(name);
}

QString attributeValue(const QString& name, const QVariant& value)
{
    const auto kind = kinds().find(name);
    bool isNumber = false;
    // A bool converts to 1 or 0 and a text of digits to its number, so both reach numberText()
    // when the name is known.
    const double number = value.toDouble(&isNumber);
    if (kind != kinds().end() && isNumber) return numberText(kind->second, number);
    // Reached when the name is unknown or the value is not a number. Only strings are looked up in
    // the dictionary.
    if (value.type() != QVariant::String) return value.toString();
    const QString text = value.toString();
    return text.isEmpty() ? notAvailable() : translate(text);
}

QString byteSize(qint64 bytes)
{
    if (bytes < 0) return notAvailable();
    int unit = 0;
    // Whole division drops the remainder, so 1536 bytes read as 1 KiB, while 1023 stay bytes. The
    // largest qint64 ends at 7 EiB, and the check on the count keeps the index within the table.
    while (unit + 1 < kByteUnitCount && bytes >= 1024) {
        bytes /= 1024;
        ++unit;
    }
    return withUnit(QString::number(bytes), kByteUnits[unit]);
}

}  // namespace info_texts
