#include "writtenfilecheck.h"
#include "filebeside.h"

#include <QAtomicInt>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>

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
    const QStringList keys = meant.allKeys();
    if (stored.allKeys() != keys)
        return false;
    return std::all_of(keys.cbegin(), keys.cend(), [&meant, &stored](const QString &key) {
        return sameStored(meant.value(key), stored.value(key));
    });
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
