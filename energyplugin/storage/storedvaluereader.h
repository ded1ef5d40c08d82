#ifndef STOREDVALUEREADER_H
#define STOREDVALUEREADER_H

#include "settingschange.h"

#include <QDateTime>
#include <QList>
#include <QSettings>
#include <QUuid>
#include <QVariant>

#include <limits>

// Reads the values of the current group of a settings file that a user may
// have edited by hand: numbers, flags, battery levels, ids and date-times.
// QSettings hands over what it read from the file as text (a list for text
// with commas), but a value set in this process keeps its own type in Qt's
// cache of the file, and so does one in a change that waits to be stored;
// all read alike. A value that is not of the kind asked
// for is not used, as Qt's conversion would turn it into 0, true or nothing;
// it is warned about once while the file stays as it is.
class StoredValueReader
{
public:
    explicit StoredValueReader(const QSettings &settings);

    // The number stored under the key, absentValue when the key is absent.
    // A stored value that is no number reads as fallback, with a warning.
    double real(const QString &key, double absentValue, double fallback) const;

    // As real(), for a whole number that type T holds.
    template<typename T>
    T whole(const QString &key, T absentValue, T fallback) const
    {
        return static_cast<T>(wholeIn(key, absentValue, fallback, std::numeric_limits<T>::min(),
                                      std::numeric_limits<T>::max()));
    }

    // A list of whole numbers, empty when the key is absent. A list holding
    // anything else reads as fallback, with a warning.
    QList<int> wholeList(const QString &key, const QList<int> &fallback) const;

    // As real(), for a flag: "true" and "false" as Qt writes them, or "1"
    // and "0". Qt's own conversion reads "no", "off" or any word as true.
    bool flag(const QString &key, bool absentValue, bool fallback) const;

    // As whole(), for a battery level in percent, 0 to 100.
    int level(const QString &key, int absentValue, int fallback) const;

    // The id stored under the key, in any form QUuid reads; null when the
    // key is absent or empty, and, with a warning, when it holds no id.
    QUuid uuid(const QString &key) const;

    // The date and time stored under the key, as Qt writes it or in ISO 8601,
    // one without an offset on the local clock as LocalTime::at() reads it;
    // invalid when the key is absent or empty, and, with a warning, when it
    // holds no date and time.
    QDateTime dateTime(const QString &key) const;

    // value, read from the key, unless the key holds a value that the caller
    // refuses (acceptable false); that reads as fallback, with a warning that
    // it is out of range. A value that already reads as fallback passes.
    template<typename T>
    T accepted(const QString &key, T value, bool acceptable, T fallback) const
    {
        if (acceptable || value == fallback || !has(key))
            return value;
        warnNotUsed(key, "is out of range.", QVariant::fromValue(fallback));
        return fallback;
    }

    // Logs that the value stored under the key is not used, why (a sentence
    // completing "The stored value ... of ..."), and what is used instead;
    // once while the file stays as it is.
    void warnNotUsed(const QString &key, const char *reason, const QVariant &fallback) const;

    // The key with the text stored under it, and the value it was read as
    // when that is another, for a warning about a pair of values.
    QString describe(const QString &key, const QVariant &readAs) const;

    // Where the current group lies, for warnings: its path and the file.
    QString location() const;

private:
    bool has(const QString &key) const;
    SettingsChange::Effect keptEffectOn(const QString &key, QVariant *value) const;
    QVariant storedValue(const QString &key) const;
    QString storedKey(const QString &key) const;
    qint64 wholeIn(const QString &key, qint64 absentValue, qint64 fallback, qint64 minimum,
                   qint64 maximum) const;
    // outcome: what is used instead, as a sentence.
    void warnOnce(const QString &key, const char *reason, const QString &outcome) const;

    const QSettings &m_settings;
};

#endif // STOREDVALUEREADER_H
