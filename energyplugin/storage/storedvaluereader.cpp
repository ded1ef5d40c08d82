#include "storedvaluereader.h"
#include "tevraenergylogging.h"

#include <tevra/jsonnumbers.h>

#include <cmath>

namespace {

// Doubles hold every whole number up to 2^53 exactly; beyond that a value
// is no whole number any setter takes.
constexpr qint64 exactWholeLimit = qint64(1) << 53;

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

} // namespace

StoredValueReader::StoredValueReader(const QSettings &settings)
    : m_settings(settings)
{ }

double StoredValueReader::real(const QString &key, double absentValue, double fallback) const
{
    if (!m_settings.contains(key))
        return absentValue;
    const QVariant number = asNumber(m_settings.value(key));
    if (number.isValid())
        return number.toDouble();
    warnNotUsed(key, "is not a number.", fallback);
    return fallback;
}

qint64 StoredValueReader::wholeIn(const QString &key, qint64 absentValue, qint64 fallback,
                                  qint64 minimum, qint64 maximum) const
{
    if (!m_settings.contains(key))
        return absentValue;
    const QVariant number = asNumber(m_settings.value(key));
    if (JsonNumbers::isWholeNumberIn(number, minimum, maximum))
        return number.toLongLong();
    const bool whole = JsonNumbers::isWholeNumberIn(number, -exactWholeLimit, exactWholeLimit);
    warnNotUsed(key, whole ? "is out of range." : "is not a whole number.", fallback);
    return fallback;
}

QList<int> StoredValueReader::wholeList(const QString &key, const QList<int> &fallback) const
{
    QList<int> numbers;
    for (const QVariant &element : listElements(m_settings.value(key))) {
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

void StoredValueReader::warnNotUsed(const QString &key, const char *reason,
                                    const QVariant &fallback) const
{
    const QString group = m_settings.group();
    qCWarning(dcTevraEnergy()) << "The stored value" << valueText(m_settings.value(key)) << "of"
                               << (group.isEmpty() ? key : group + '/' + key) << "in"
                               << m_settings.fileName() << reason << "Using the default"
                               << valueText(fallback) << "instead.";
}

QString StoredValueReader::describe(const QString &key, const QVariant &readAs) const
{
    const QString quotedKey = QStringLiteral("\"%1\"").arg(key);
    const QString readAsText = QStringLiteral("(read as %1)").arg(valueText(readAs));
    if (!m_settings.contains(key))
        return quotedKey + QStringLiteral(" absent ") + readAsText;
    const QVariant stored = m_settings.value(key);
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
