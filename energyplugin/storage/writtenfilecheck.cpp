#include "writtenfilecheck.h"
#include "filebeside.h"

#include <QAtomicInt>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

bool WrittenFileCheck::holds(const QSettings &meant)
{
    // QSettings keeps one parse of each path for the whole process and would
    // hand back what it has just written, so the file is read under a name of
    // its own that no earlier check used. One that a stopped process left
    // under that name goes.
    static QAtomicInt checks;
    const QString fileName = meant.fileName();
    if (!QFileInfo::exists(fileName))
        return meant.allKeys().isEmpty();
    const QString name = fileName + QStringLiteral(".written-") + QString::number(++checks);
    QFile::remove(name);
    const bool holds = FileBeside::keepAs(fileName, name) && holdsUnder(name, meant);
    QFile::remove(name);
    return holds;
}

bool WrittenFileCheck::holdsUnder(const QString &name, const QSettings &meant)
{
    const QSettings stored(name, QSettings::IniFormat);
    const QHash<QString, QString> meantKeys = keysAsWritten(meant);
    const QHash<QString, QString> storedKeys = keysAsWritten(stored);
    if (QSet<QString>(meantKeys.keyBegin(), meantKeys.keyEnd())
        != QSet<QString>(storedKeys.keyBegin(), storedKeys.keyEnd()))
        return false;
    // QSettings looks a key up in its normal form, so the value of a key kept
    // in another form cannot be read; its key reaching the disk is all there
    // is to check.
    return std::all_of(meantKeys.keyBegin(), meantKeys.keyEnd(), [&](const QString &key) {
        return meantKeys.value(key) != key
            || sameStored(meant.value(key), stored.value(storedKeys.value(key)));
    });
}

// Qt keeps a key that it read from a file as the file names it ("/note", or
// "/b" below an empty group header "[]"), but writes it in its normal form,
// without a leading or a doubled slash; a key ending in a slash it does not
// write at all. So the keys are compared in the form Qt writes.
QHash<QString, QString> WrittenFileCheck::keysAsWritten(const QSettings &settings)
{
    QHash<QString, QString> keys;
    const QStringList allKeys = settings.allKeys();
    for (const QString &key : allKeys) {
        if (key.endsWith(QLatin1Char('/')))
            continue;
        const QStringList parts = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        keys.insert(parts.join(QLatin1Char('/')), key);
    }
    return keys;
}

// What a settings object holds as set in this process keeps its type; what it
// read from a file, and all that a reader reads back, is what Qt wrote of it.
bool WrittenFileCheck::sameStored(const QVariant &meant, const QVariant &stored)
{
    const auto isList = [](const QVariant &value) {
        return value.userType() == QMetaType::QVariantList
            || value.userType() == QMetaType::QStringList;
    };
    // Qt writes a list as texts separated by commas, as one text when it
    // holds one, in binary when it holds other values, and as nothing when
    // it is empty.
    if (isList(meant) || isList(stored))
        return meant.toStringList() == stored.toStringList();
    // Numbers and flags read back as text.
    if (stored.userType() == QMetaType::QString)
        return meant.toString() == stored.toString();
    // Other values Qt writes in their streamed form, which holds less than
    // some of them (a locale's number options).
    return streamed(meant) == streamed(stored);
}

QByteArray WrittenFileCheck::streamed(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}
