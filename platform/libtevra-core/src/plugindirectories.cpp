/*
 * Finds plug-in files by interface id and loads them one at a time. directories() builds the
 * search list from an environment variable that replaces the defaults, plus one that extends them.
 * pluginFiles() scans those directories and keeps the library files whose Qt plug-in metadata
 * names the wanted IID. loader() then loads one such file and hands its loader to the caller.
 */
#include "tevracore/plugindirectories.h"

#include <tevra/loggingcategories.h>

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace tevraserver {

// Splits on colons and drops empty parts, so "/a::/b:" gives /a and /b.
static QStringList splitPathList(const QString &text)
{
    return text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QStringList PluginDirectories::directories(const char *pathVariable, const char *extraPathVariable,
                                           const QStringList &defaultDirectories)
{
    // A path variable that is set but empty still replaces the defaults, which leaves only the
    // extra directories.
    QStringList result = qEnvironmentVariableIsSet(pathVariable)
        ? splitPathList(qEnvironmentVariable(pathVariable))
        : defaultDirectories;
    result += splitPathList(qEnvironmentVariable(extraPathVariable));
    // Keeps the first occurrence of each directory, so the search order stays the path directories
    // first, then the extra ones.
    result.removeDuplicates();
    return result;
}

QStringList PluginDirectories::pluginFiles(const char *pathVariable, const char *extraPathVariable,
                                           const QStringList &defaultDirectories,
                                           const QString &interfaceId)
{
    const QStringList directories
        = PluginDirectories::directories(pathVariable, extraPathVariable, defaultDirectories);
    QStringList files;
    for (const QString &directory : directories) {
        const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &entry : entries) {
            // The canonical path makes one file that is reached through two directories, or
            // through a link, count only once.
            const QString fileName = entry.canonicalFilePath();
            if (!QLibrary::isLibrary(fileName) || files.contains(fileName))
                continue;
            // Only the embedded metadata is read here; the library is not loaded for this check.
            const QString iid
                = QPluginLoader(fileName).metaData().value(QStringLiteral("IID")).toString();
            if (iid == interfaceId)
                files.append(fileName);
        }
    }
    qCDebug(dcApplication) << "Plug-ins with interface" << interfaceId << "in" << directories << ":"
                           << files;
    return files;
}

QPluginLoader *PluginDirectories::loader(const QString &fileName)
{
    // On success the caller owns the returned loader; on failure the loader is deleted here and
    // null is returned.
    auto *pluginLoader = new QPluginLoader(fileName);
    // Loaded by this loader even when loaded before, so that unloading it
    // releases the plug-in.
    if (pluginLoader->load() && pluginLoader->instance())
        return pluginLoader;
    qCWarning(dcApplication) << "Cannot load the plug-in" << fileName << ":"
                             << pluginLoader->errorString();
    delete pluginLoader;
    return nullptr;
}

} // namespace tevraserver
