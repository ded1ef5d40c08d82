/*
 * Remembers, for each file path, the file's stored state at the time it was examined and whether
 * its text was found malformed. An entry counts only while the file's current StoredFileState
 * still equals the recorded one. Any change on disk therefore makes isKnown and isMalformed false
 * until lookAt examines the file again. markSound overwrites an entry as not malformed for the
 * file's present state.
 */
#include "settingsformatmemory.h"
#include "byteordermark.h"
#include "tevraenergylogging.h"

#include <QFile>

namespace {

QByteArray contentOf(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be opened yields empty content, which is judged like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void SettingsFormatMemory::lookAt(const QString &fileName, MalformedFile malformedFile)
{
    // Skipping known states keeps the malformed warning to once per state of the file.
    if (isKnown(fileName))
        return;
    // A write leaves a byte-order mark out, and the reader reads the first
    // key as written all the same.
    QByteArray content = contentOf(fileName);
    if (content.startsWith(ByteOrderMark::bytes))
        content.remove(0, ByteOrderMark::bytes.size());
    const IniDamage damage = IniDamage::in(content);
    // Either kind of damage marks the file, whether QSettings rejects a line or reads a value
    // across several lines.
    const bool malformed = damage.rejectsLine() || damage.spansLines();
    looks().insert(fileName, Look {StoredFileState::of(fileName), malformed});
    if (malformed)
        warnMalformed(fileName, malformedFile, damage);
}

void SettingsFormatMemory::warnMalformed(const QString &fileName, MalformedFile malformedFile,
                                         const IniDamage &damage)
{
    const char *const outcome = malformedFile == MalformedFile::KeepCopy
        ? "The file as it is will be kept beside it before a change is stored in it."
        : "It is written anew at the next change.";
    const char *const malformed
        = "malformed and reads only a part of it; settings stored in the rest may read as absent.";
    // A value spanning lines has a line and key to name, so its warning is more specific than the
    // general one below.
    if (damage.spansLines()) {
        qCWarning(dcTevraEnergy())
            << "QSettings finds" << fileName << malformed << "On line" << damage.spanningLine()
            << "it reads the value of" << damage.spanningKey()
            << "together with the lines after it: a double quote is not closed on that line, or "
               "a backslash ends it."
            << outcome;
        return;
    }
    qCWarning(dcTevraEnergy()) << "QSettings finds" << fileName << malformed << outcome;
}

bool SettingsFormatMemory::isKnown(const QString &fileName)
{
    return looks().value(fileName).state == StoredFileState::of(fileName);
}

bool SettingsFormatMemory::isMalformed(const QString &fileName)
{
    // A recorded malformed flag counts only while the file is unchanged since it was examined.
    const Look known = looks().value(fileName);
    return known.malformed && known.state == StoredFileState::of(fileName);
}

void SettingsFormatMemory::markSound(const QString &fileName)
{
    // The new entry has malformed left false, replacing whatever was recorded before.
    looks().insert(fileName, Look {StoredFileState::of(fileName)});
}

QHash<QString, SettingsFormatMemory::Look> &SettingsFormatMemory::looks()
{
    static QHash<QString, Look> looks;
    return looks;
}
