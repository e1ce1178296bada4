#pragma once

#include <QString>
#include <QVariant>

// The texts of the system-information rows in the current language. The service hands over
// its section keys, attribute names and values, and a few title lines it builds itself in
// English (a processor's core counts, byte sizes, a battery's charge); these become words and
// units here. GUI thread only (they read the dictionary).
namespace info_texts {

// A title line: the dictionary's text when the line is a key; one of the service's own lines
// rebuilt in the current language; any other text as it is.
QString titleLine(const QString& line);

// An attribute's name: the dictionary's text under "Info_" + name, else under the name itself,
// else the name (the APIs' constant names stay as they are).
QString attributeName(const QString& name);

// An attribute's value in words and units, by what its name says it holds: byte sizes, clock
// frequencies, pixels, pixel densities, inches, a charge, yes or no. An unknown value (a
// negative size or count, an empty text) reads "N/A"; any other value as text, translated
// when it is a dictionary key.
QString attributeValue(const QString& name, const QVariant& value);

// A byte count in whole units of 1024 (as the service writes sizes), the unit in the current
// language; "N/A" when negative.
QString byteSize(qint64 bytes);

}  // namespace info_texts
