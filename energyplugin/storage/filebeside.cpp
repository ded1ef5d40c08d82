#include "filebeside.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

QString FileBeside::spareName(const QString &fileName, const QString &suffix)
{
    const QString base = fileName + suffix;
    QString name = base;
    for (int number = 2; QFileInfo::exists(name); ++number)
        name = base + QLatin1Char('-') + QString::number(number);
    return name;
}

bool FileBeside::keepAs(const QString &fileName, const QString &name)
{
    return ::link(QFile::encodeName(fileName).constData(), QFile::encodeName(name).constData()) == 0
        || QFile::copy(fileName, name);
}
