#include "storedvaluereader.h"
#include "byteordermark.h"
#include "keptsettingschanges.h"
#include "storedvaluewarnings.h"
#include "tevraenergylogging.h"

#include <tevra/jsonnumbers.h>
#include <tevra/localtime.h>

#include <cmath>

namespace {

// A number as set in this process, or text that is a finite one entirely in
// the C locale; an invalid QVariant for anything else (other text, a list,
// nothing). Qt reads "nan" and "inf" as numbers, but no client can set them.
QVariant asNumber(const QVariant &stored)
{
    if (JsonNumbers::isNumber(stored))
        return stored;
    if (stored.userType() != QMetaType::QString)
        return QVariant();
    const QString text = stored.toString();
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = text.toDouble(&ok);
    return ok && std::isfinite(real) ? QVariant(real) : QVariant();
}

// A number without a fraction, however large: one beyond its type's range is
// out of range rather than no whole number.
bool isWhole(const QVariant &number)
{
    const double value = number.toDouble();
    return number.isValid() && std::trunc(value) == value;
}

// The elements of a stored list. The file gives a list of one element back
// as its text, and an empty list as no value, or as empty text where written
// by hand.
QVariantList listElements(const QVariant &stored)
{
    if (!stored.isValid())
        return QVariantList();
    if (stored.userType() == QMetaType::QString)
        return stored.toString().isEmpty() ? QVariantList() : QVariantList {stored};
    if (!stored.canConvert<QVariantList>())
        return QVariantList {stored};
    return stored.toList();
}

// An id or a date-time that is not there: Qt writes none as an invalid
// value, and a user by leaving the text empty.
bool isNone(const QVariant &stored)
{
    return !stored.isValid()
        || (stored.userType() == QMetaType::QString && stored.toString().isEmpty());
}

// Text that QUuid reads as an id, the null id's own forms included.
bool isUuidText(const QVariant &stored)
{
    if (stored.userType() != QMetaType::QString)
        return false;
    const QString text = stored.toString();
    return !QUuid(text).isNull() || text == QUuid().toString()
        || text == QUuid().toString(QUuid::WithoutBraces);
}

// A date and time as Qt stores it, or text in ISO 8601, the only form Qt
// reads. One without an offset is on the local clock and is read by the rules
// of LocalTime: Qt takes a time that the clocks skip for no date and time,
// and one that they repeat for either pass.
QDateTime asDateTime(const QVariant &stored)
{
    if (stored.userType() != QMetaType::QDateTime && stored.userType() != QMetaType::QString)
        return QDateTime();
    const QDateTime dateTime = stored.toDateTime();
    if (dateTime.timeSpec() != Qt::LocalTime)
        return dateTime;
    return LocalTime::at(dateTime.date(), dateTime.time());
}

// A value as the file holds it; a list as a hand-written one reads.
QString valueText(const QVariant &value)
{
    if (value.canConvert<QString>())
        return value.toString();
    QStringList elements;
    for (const QVariant &element : value.value<QVariantList>())
        elements.append(element.toString());
    return elements.join(QStringLiteral(", "));
}

const QString readAsAbsent = QStringLiteral("Reading it as absent.");

} // namespace

StoredValueReader::StoredValueReader(const QSettings &settings)
    : m_settings(settings)
{ }

bool StoredValueReader::has(const QString &key) const
{
    QVariant kept;
    const SettingsChange::Effect effect = keptEffectOn(key, &kept);
    return effect == SettingsChange::Effect::None ? m_settings.contains(storedKey(key))
                                                  : effect == SettingsChange::Effect::Set;
}

QVariant StoredValueReader::storedValue(const QString &key) const
{
    QVariant kept;
    const SettingsChange::Effect effect = keptEffectOn(key, &kept);
    return effect == SettingsChange::Effect::None ? m_settings.value(storedKey(key)) : kept;
}

// A change that waits to be stored is read as if it were.
SettingsChange::Effect StoredValueReader::keptEffectOn(const QString &key, QVariant *value) const
{
    const QString group = m_settings.group();
    return KeptSettingsChanges::effectOn(
        m_settings.fileName(), group.isEmpty() ? key : group + QLatin1Char('/') + key, value);
}

// A byte-order mark at the start of the file that could not be removed is
// read as a part of the first key's name.
QString StoredValueReader::storedKey(const QString &key) const
{
    if (!m_settings.group().isEmpty() || m_settings.contains(key))
        return key;
    const QString marked = ByteOrderMark::keyAsRead(key);
    return m_settings.contains(marked) ? marked : key;
}

double StoredValueReader::real(const QString &key, double absentValue, double fallback) const
{
    if (!has(key))
        return absentValue;
    const QVariant number = asNumber(storedValue(key));
    if (number.isValid())
        return number.toDouble();
    warnNotUsed(key, "is not a number.", fallback);
    return fallback;
}

qint64 StoredValueReader::wholeIn(const QString &key, qint64 absentValue, qint64 fallback,
                                  qint64 minimum, qint64 maximum) const
{
    if (!has(key))
        return absentValue;
    const QVariant number = asNumber(storedValue(key));
    if (JsonNumbers::isWholeNumberIn(number, minimum, maximum))
        return number.toLongLong();
    warnNotUsed(key, isWhole(number) ? "is out of range." : "is not a whole number.", fallback);
    return fallback;
}

QList<int> StoredValueReader::wholeList(const QString &key, const QList<int> &fallback) const
{
    QList<int> numbers;
    for (const QVariant &element : listElements(storedValue(key))) {
        const QVariant number = asNumber(element);
        if (!JsonNumbers::isWholeNumberIn(number, std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max())) {
            warnNotUsed(key, "is not a list of whole numbers.", QVariant::fromValue(fallback));
            return fallback;
        }
        numbers.append(number.toInt());
    }
    return numbers;
}

bool StoredValueReader::flag(const QString &key, bool absentValue, bool fallback) const
{
    if (!has(key))
        return absentValue;
    const QVariant stored = storedValue(key);
    if (stored.userType() == QMetaType::Bool)
        return stored.toBool();
    const QString text = stored.userType() == QMetaType::QString ? stored.toString() : QString();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    warnNotUsed(key, "is neither true nor false.", fallback);
    return fallback;
}

int StoredValueReader::level(const QString &key, int absentValue, int fallback) const
{
    return static_cast<int>(wholeIn(key, absentValue, fallback, 0, 100));
}

QUuid StoredValueReader::uuid(const QString &key) const
{
    const QVariant stored = storedValue(key);
    if (isNone(stored) || stored.userType() == QMetaType::QUuid || isUuidText(stored))
        return stored.toUuid();
    warnOnce(key, "is not a UUID.", readAsAbsent);
    return QUuid();
}

QDateTime StoredValueReader::dateTime(const QString &key) const
{
    const QVariant stored = storedValue(key);
    // Qt stores no date and time as one without a date.
    if (isNone(stored)
        || (stored.userType() == QMetaType::QDateTime && !stored.toDateTime().date().isValid()))
        return QDateTime();
    const QDateTime dateTime = asDateTime(stored);
    if (dateTime.isValid())
        return dateTime;
    warnOnce(key, "is not an ISO 8601 date and time.", readAsAbsent);
    return QDateTime();
}

void StoredValueReader::warnNotUsed(const QString &key, const char *reason,
                                    const QVariant &fallback) const
{
    warnOnce(key, reason,
             QStringLiteral("Using the default \"%1\" instead.").arg(valueText(fallback)));
}

void StoredValueReader::warnOnce(const QString &key, const char *reason,
                                 const QString &outcome) const
{
    const QString group = m_settings.group();
    const QString keyPath = group.isEmpty() ? key : group + '/' + key;
    const QString stored = valueText(storedValue(key));
    if (!StoredValueWarnings::isFirst(m_settings.fileName(), keyPath, stored))
        return;
    qCWarning(dcTevraEnergy()) << "The stored value" << stored << "of" << keyPath << "in"
                               << m_settings.fileName() << reason << qUtf8Printable(outcome);
}

QString StoredValueReader::describe(const QString &key, const QVariant &readAs) const
{
    const QString quotedKey = QStringLiteral("\"%1\"").arg(key);
    const QString readAsText = QStringLiteral("(read as %1)").arg(valueText(readAs));
    if (!has(key))
        return quotedKey + QStringLiteral(" absent ") + readAsText;
    const QVariant stored = storedValue(key);
    const QString holds = quotedKey + QStringLiteral(" \"%1\"").arg(valueText(stored));
    const QVariant number = asNumber(stored);
    if (number.isValid() && number.toDouble() == readAs.toDouble())
        return holds;
    return holds + ' ' + readAsText;
}

QString StoredValueReader::location() const
{
    const QString file = QStringLiteral("\"%1\"").arg(m_settings.fileName());
    if (m_settings.group().isEmpty())
        return file;
    return QStringLiteral("\"%1\" of %2").arg(m_settings.group(), file);
}
