#ifndef STOREDVALUEREADER_H
#define STOREDVALUEREADER_H

#include <QList>
#include <QSettings>
#include <QVariant>

#include <limits>

// Reads the numbers of the current group of a settings file that a user may
// have edited by hand. QSettings hands over what it read from the file as
// text (a list for text with commas), but a value set in this process keeps
// its own type in Qt's cache of the file; both read alike. A value that is no
// number of the kind asked for is not used, as Qt's conversion would turn it
// into 0.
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

    // Logs that the value stored under the key is not used, why (a sentence
    // completing "The stored value ... of ..."), and what is used instead.
    void warnNotUsed(const QString &key, const char *reason, const QVariant &fallback) const;

    // The key with the text stored under it, and the value it was read as
    // when that is another, for a warning about a pair of values.
    QString describe(const QString &key, const QVariant &readAs) const;

    // Where the current group lies, for warnings: its path and the file.
    QString location() const;

private:
    qint64 wholeIn(const QString &key, qint64 absentValue, qint64 fallback, qint64 minimum,
                   qint64 maximum) const;

    const QSettings &m_settings;
};

#endif // STOREDVALUEREADER_H
