#include "guardedsettingsfile.h"
#include "settingsformatmemory.h"
#include "tevraenergylogging.h"

GuardedSettingsFile::GuardedSettingsFile(const QString &fileName, MalformedFile malformedFile)
    : SettingsOpening(fileName)
    , QSettings(fileName, QSettings::IniFormat)
    , m_malformedFile(malformedFile)
{
    finishOpening(*this);
    warnIfMalformed();
}

void GuardedSettingsFile::warnIfMalformed() const
{
    const SettingsFormatMemory::Finding finding = SettingsFormatMemory::lookAt(fileName());
    if (!finding.malformed)
        return;
    const char *const outcome = m_malformedFile == MalformedFile::KeepCopy
        ? "The file as it is will be kept beside it before a change is stored in it."
        : "It is written anew at the next change.";
    const char *const malformed
        = "malformed and reads only a part of it; settings stored in the rest may read as absent.";
    const SpanningValue &spanning = finding.spanningValue;
    if (spanning.isFound()) {
        qCWarning(dcTevraEnergy())
            << "QSettings finds" << fileName() << malformed << "On line" << spanning.line()
            << "it reads the value of" << spanning.key()
            << "together with the lines after it: a double quote is not closed on that line, or "
               "a backslash ends it."
            << outcome;
        return;
    }
    qCWarning(dcTevraEnergy()) << "QSettings finds" << fileName() << malformed << outcome;
}
