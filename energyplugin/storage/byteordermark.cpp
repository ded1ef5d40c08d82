#include "byteordermark.h"
#include "tevraenergylogging.h"

#include <QSaveFile>

QByteArray ByteOrderMark::removeFrom(const QString &fileName, const QByteArray &content)
{
    static const QByteArray mark("\xEF\xBB\xBF");
    if (!content.startsWith(mark))
        return content;
    const QByteArray withoutMark = content.mid(mark.size());
    // Unbuffered, a failed write fails the commit, which then leaves the file
    // as it is.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        && file.write(withoutMark) == withoutMark.size() && file.commit())
        return withoutMark;
    qCWarning(dcTevraEnergy()) << "Cannot remove the byte-order mark at the start of" << fileName
                               << "as the file cannot be replaced; QSettings reads the mark as a "
                                  "part of the first line, and a key there reads as absent.";
    return content;
}
