/*
 * Drives a SmartChargingManager, built by ManagerTestBase over mock things, against a real
 * energy.conf on disk. The tests check how global settings and per-charger charging configurations
 * are validated, stored, migrated from the older ChargingInfos layout, read back after a restart,
 * and warned about when the file holds damaged values or cannot be written. Most tests follow one
 * order: add things, write or leave the file, create the manager (often collecting its warnings),
 * act through setters, user actions or state changes, then compare getters, signals and the file's
 * bytes. The helpers in the anonymous namespaces change the process around a write: a file-size
 * limit, the effective user, a reachable settings folder, write protection and an inotify watch.
 * The last tests cover thing tracking, surplus coverage, the target percentage, manual
 * state-of-charge sessions and lock on unplug; the ownership tests skip unless run as root.
 */
#include "managertestbase.h"
#include "plugininfo.h"

#include "energymanagerdbusinterface.h"
#include "energysettings.h"
#include "settingschange.h"
#include "smartchargingmanager.h"
#include "spotmarketmanager.h"
#include "tevraenergyjsonhandler.h"
#include "testzone.h"

#include <tevra/jsonhandler.h>
#include <tevra/jsonrpcserver.h>
#include <tevra/tevrasettings.h>
#include <tevracore/tevracore.h>
#include <tevratests/endedprocess.h>
#include <tevratests/filesizelimit.h>
#include <tevratests/settingsreparse.h>
#include <tevratests/warningcollector.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

namespace {

// Sets a phase power limit that Qt cannot store at all: not even the lock
// beside the file can be written. Qt keeps the change and tries it again.
void setPhasePowerLimitUnstored(SmartChargingManager *manager)
{
    // While this object lives the process may not write a single byte to any file, so neither the
    // new copy nor the lock beside energy.conf can be written. The limit ends when the function
    // returns, after the setter has tried and failed.
    const FileSizeLimit nothing(0);
    // Registered before the setter, because Qt Test only swallows a message that arrives after
    // ignoreMessage; the pattern accepts any folder and any cause text between the colon and the
    // closing sentence.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Cannot store settings in \".*/energy.conf\" : .*The "
                                            "file is left as it is; the change holds only until "
                                            "the next start\\."));
    // After this call the manager reports 16 while the file still holds its earlier value;
    // writeAfterUnstoredChange, keptChangeStoredAtNextOpen and stoppedWriteLeftover start from
    // exactly that state.
    manager->setPhasePowerLimit(16);
}

// What lies beside a file in its folder: every name that begins with its own.
QStringList filesBeside(const QString &path)
{
    // Works on the folder of the given path; a relative path is taken from the current folder, as
    // QFileInfo takes it.
    const QFileInfo file(path);
    // The wildcard needs a dot after the full file name, so the file itself never matches, while
    // names such as energy.conf.lock, energy.conf.writing-123 or energy.conf.malformed do. Hidden
    // is included so dot files are listed too; an empty list means nothing was left beside the
    // file.
    return file.dir().entryList({file.fileName() + ".*"}, QDir::AllEntries | QDir::Hidden);
}

// A file's mode, owner and group.
std::tuple<uint, uid_t, gid_t> ownership(const QString &path)
{
    // Zero-initialised so a failed stat cannot leave garbage in the fields.
    struct stat status = {};
    // stat follows symbolic links, so for a link the target's mode and owner are reported.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits,
    // so a regular file with mode 0640 compares equal to the plain number 0640u in the test
    // tables. A failed stat returns zeros in all three places.
    return {uint(status.st_mode & 07777), status.st_uid, status.st_gid};
}

// Runs this process as another user while it lives, and as root again after:
// the effective ids and no supplementary groups.
class AsUser
{
public:
    // Saves the current supplementary groups first, so the destructor can put them back. Then it
    // changes identity in the one order that works: groups and group id while the process still
    // has root's effective user id, the effective user id last. The && chain stops at the first
    // failing call, and m_changed records whether all three calls succeeded.
    explicit AsUser(const passwd *user)
    {
        // The array holds 64 ids. With more groups than that, getgroups fails with -1 and the
        // destructor restores no groups at all, because it clamps the count to zero.
        m_groupCount = ::getgroups(int(sizeof m_groups / sizeof *m_groups), m_groups);
        // Clearing the supplementary list matters: otherwise the process would keep root's extra
        // groups and could reach files that the other user cannot.
        m_changed = ::setgroups(0, nullptr) == 0 && ::setegid(user->pw_gid) == 0
            && ::seteuid(user->pw_uid) == 0;
    }
    // Runs in the reverse order of the constructor. The effective user id must be root again
    // before setegid and setgroups are allowed. Any failure aborts the whole run, because later
    // tests would otherwise run under the wrong identity.
    ~AsUser()
    {
        if (::seteuid(0) != 0 || ::setegid(0) != 0
            || ::setgroups(size_t(std::max(m_groupCount, 0)), m_groups) != 0)
            qFatal("Cannot return to root");
    }
    // Copying is removed so that only one object ever restores root's identity.
    AsUser(const AsUser &) = delete;
    AsUser &operator=(const AsUser &) = delete;

    // Tests QVERIFY this before acting as the other user; a false value means the identity is only
    // partly changed, and the destructor still returns to root.
    bool isChanged() const { return m_changed; }

private:
    // Room for the saved supplementary groups; its size is what the constructor passes to
    // getgroups.
    gid_t m_groups[64] = {};
    // Negative when getgroups failed; the destructor clamps it to zero.
    int m_groupCount = 0;
    bool m_changed = false;
};

// Points the settings folder, while it lives, at a new one in the system's
// temporary folder, which every user may pass through: another user that this
// process runs as cannot reach the test's own settings folder where a folder
// above it is closed to others, as root's home is. The folder goes with it,
// whatever was left in it.
class ReachableSettingsFolder
{
public:
    // The members are built in declaration order. The temporary folder comes first, then the
    // current value of the variable and whether it was set is saved before anything changes it, so
    // the destructor can tell an empty value from an unset variable.
    ReachableSettingsFolder()
        : m_wasSet(qEnvironmentVariableIsSet(configPathVariable))
        , m_previousBase(qgetenv(configPathVariable))
    {
        // 0711 lets every user pass through the base folder without listing it. If the folder
        // could not be made or its mode not set, the object stays invalid and the variable is left
        // alone.
        if (!m_base.isValid() || ::chmod(QFile::encodeName(m_base.path()).constData(), 0711) != 0)
            return;
        // From here on TevraSettings::settingsPath(), called next, resolves below the temporary
        // base, as the mkpath call relies on.
        qputenv(configPathVariable, QFile::encodeName(m_base.path()));
        // isValid() is true only when the base exists with mode 0711, the variable points at it
        // and the settings folder below it was created.
        m_valid = QDir().mkpath(TevraSettings::settingsPath());
    }
    // The destructor body runs before the members are destroyed. The variable is restored first,
    // and only then does m_base remove the folder with everything left in it.
    ~ReachableSettingsFolder()
    {
        if (m_wasSet)
            qputenv(configPathVariable, m_previousBase);
        else
            qunsetenv(configPathVariable);
    }
    ReachableSettingsFolder(const ReachableSettingsFolder &) = delete;
    ReachableSettingsFolder &operator=(const ReachableSettingsFolder &) = delete;

    bool isValid() const { return m_valid; }

private:
    // The environment variable whose value decides where the settings folder lies.
    static constexpr const char *configPathVariable = "TEVRA_DEFAULT_CONFIG_PATH";

    // Declared first so that it is constructed before the other members and destroyed after the
    // destructor body has restored the variable.
    const QTemporaryDir m_base;
    const bool m_wasSet;
    const QByteArray m_previousBase;
    bool m_valid = false;
};

// Counts the times a file is replaced, as the kernel reports them: Qt writes
// the whole file anew under another name and renames that onto it. The kernel
// merges a report into the one before it when the two are alike, so the
// writes of the files beside it, which come between, are reported as well.
class FileReplacementCounter
{
public:
    // The descriptor is non-blocking, so the read loop in replacements() ends once the queue is
    // empty, with read failing on EAGAIN, instead of waiting for the next event. CLOEXEC keeps the
    // descriptor out of child processes.
    explicit FileReplacementCounter(const QString &filePath)
        : m_fileName(QFile::encodeName(QFileInfo(filePath).fileName()))
        , m_descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // The watch is on the folder, not on the file: each replacement renames a new inode onto
        // the name, and a watch on the old inode would not see it. Only IN_MOVED_TO counts; the
        // close-write events of files beside it are watched so that two renames in a row are not
        // merged, as the class comment explains.
        inotify_add_watch(m_descriptor,
                          QFile::encodeName(QFileInfo(filePath).absolutePath()).constData(),
                          IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    // Closing the descriptor also drops its watch.
    ~FileReplacementCounter() { close(m_descriptor); }
    FileReplacementCounter(const FileReplacementCounter &) = delete;
    FileReplacementCounter &operator=(const FileReplacementCounter &) = delete;

    // The replacements reported since the last call; -1 when the kernel
    // dropped some of its reports.
    int replacements() const
    {
        // Counts only renames onto the watched name. Example: a write that fills
        // energy.conf.writing-42 and renames it onto energy.conf gives a close-write for the copy
        // and one moved-to named energy.conf, so the count is 1.
        int count = 0;
        // 64 KiB holds many events per read. The alignment lets the cast below read an event
        // header at the start of the buffer.
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t length = 0;
        // Reads until read returns 0 or -1. For this non-blocking descriptor that is EAGAIN once
        // every queued event is taken, so all reports since the previous call are consumed.
        while ((length = read(m_descriptor, buffer, sizeof buffer)) > 0) {
            // Events have different lengths: each is a fixed header followed by len bytes of
            // padded name, so the walk steps by both.
            for (const char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // The kernel dropped events, so any count would be too low; -1 makes a comparison
                // with an exact count fail.
                if (event->mask & IN_Q_OVERFLOW)
                    return -1;
                // len is 0 for events about the watched folder itself, which have no name. The
                // comparison is between QByteArray and the name's bytes.
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && m_fileName == event->name)
                    ++count;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    const QByteArray m_fileName;
    const int m_descriptor;
};

// A charger id that no thing has, the same in every run.
QString staleChargerId(int index)
{
    // A version-5 UUID from the null namespace and the decimal index. The same index gives the
    // same id in every run, and different indices give different ids, so the 200 stale groups and
    // their warnings can be reproduced.
    return QUuid::createUuidV5(QUuid(), QString::number(index)).toString();
}

// Makes a file or folder unwritable while it lives, for root too: its write
// permissions go and, where they do not stop this process, it is made
// immutable. error() tells what a write to it meets, 0 when it stays writable.
class Unwritable
{
public:
    // Removes the write bits, then checks whether this process may still write. For an ordinary
    // user the mode is enough and a write meets EACCES. Root passes access() despite the mode, so
    // the immutable flag is set as well and a write meets EPERM. If neither holds, error() stays 0
    // and the tests skip.
    explicit Unwritable(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        struct stat status = {};
        // When the path cannot be stat'ed nothing is changed; m_mode stays empty and the
        // destructor restores nothing.
        if (::stat(m_path.constData(), &status) != 0)
            return;
        // The original permission bits, kept for the destructor.
        m_mode = status.st_mode & 07777;
        ::chmod(m_path.constData(), *m_mode & ~mode_t(0222));
        // access() checks with the real ids. In these tests they are the same as the effective
        // ones, so it tells whether this process may write.
        if (::access(m_path.constData(), W_OK) != 0)
            m_error = EACCES;
        else if (setImmutable(true))
            m_error = EPERM;
    }
    // Clears the immutable flag before restoring the mode, because a file or folder that is still
    // immutable refuses chmod. The flag is cleared only when the constructor set it, which EPERM
    // in m_error records.
    ~Unwritable()
    {
        if (m_error == EPERM)
            setImmutable(false);
        if (m_mode)
            ::chmod(m_path.constData(), *m_mode);
    }
    Unwritable(const Unwritable &) = delete;
    Unwritable &operator=(const Unwritable &) = delete;

    // EACCES, EPERM or 0; unwritableWriteCause builds the expected warning text from it with
    // qt_error_string.
    int error() const { return m_error; }

private:
    // Opens read-only, since the flag ioctls work on a read-only descriptor and a folder cannot be
    // opened for writing. It reads the flags, changes only FS_IMMUTABLE_FL and writes them back.
    // Setting or clearing the flag needs the Linux immutable capability, which root normally has.
    bool setImmutable(bool immutable) const
    {
        const int descriptor = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        // set stays false when the open or the read of the flags fails, and the && below then
        // skips the write of the flags.
        bool set = descriptor >= 0 && ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        set = set && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        // The descriptor is closed whether or not the ioctls succeeded.
        if (descriptor >= 0)
            ::close(descriptor);
        return set;
    }

    const QByteArray m_path;
    // Empty when stat failed, so nothing is restored that was never read.
    std::optional<mode_t> m_mode;
    // What a write to the path meets: EACCES, EPERM, or 0 when it stays writable.
    int m_error = 0;
};

// Put before file contents to build files that begin with a byte-order mark, and searched for at
// the start of written files. The tests also look for "%EF%BB%BF", the form it takes inside a key
// name that absorbed it.
const QByteArray byteOrderMark = "\xEF\xBB\xBF";

} // namespace

namespace {

// The pattern of the warning that a value stored under the key path (itself a
// pattern) is not used: the stored text, why, and the sentence on what is
// used instead.
QString notUsedWarning(const QString &keyPath, const QString &text, const QString &reason,
                       const QString &outcome)
{
    // The one-pass multi-argument arg() fills %1 to %4 at once, so a '%' inside the stored text,
    // as in "30%", is never read as a placeholder. Only the text is escaped. The key path, the
    // reason and the outcome are inserted as patterns. Example: ("acquisitionTolerance", "5", "is
    // out of range", usingDefault("0.5")) matches: The stored value "5" of "acquisitionTolerance"
    // in "/x/energy.conf" is out of range. Using the default "0.5" instead.
    return QString("The stored value \"%1\" of \"%2\" in \".*/energy\\.conf\" %3\\. %4")
        .arg(QRegularExpression::escape(text), keyPath, reason, outcome);
}

QString usingDefault(const QString &fallback)
{
    // The closing sentence when a default takes the value's place. The fallback is inserted as it
    // stands, so an empty fallback yields Using the default "" instead., as the repeat-day rows
    // expect.
    return QString("Using the default \"%1\" instead\\.").arg(fallback);
}

} // namespace

// Global settings, configurations and their persistence, thing tracking, user
// actions, the published charging states and the plug-in handling.
class TestManagerSettings : public ManagerTestBase
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the first test, cleanupTestCase after the last, and
    // cleanup after each test function and after each of its data rows. All three hand over to
    // ManagerTestBase.
    void initTestCase() { ManagerTestBase::initTestCase(); }
    void cleanupTestCase() { ManagerTestBase::cleanupTestCase(); }
    void cleanup() { ManagerTestBase::cleanup(); }

    // Each *_data slot fills the table of the test with the same name, and Qt Test runs that test
    // once per row, with QFETCH reading the row's columns.
    void globalSettings_data();
    void globalSettings();
    void settingsMigration_data();
    void settingsMigration();
    void configurationLoading();
    void configurationValidation_data();
    void configurationValidation();
    void configurationPersistence();
    void targetTimesKeptAtRestart();
    void clientTargetTimesKeptAtRestart_data();
    void clientTargetTimesKeptAtRestart();
    void storedLocalTargetTimes_data();
    void storedLocalTargetTimes();
    void storedValuesOutOfRange_data();
    void storedValuesOutOfRange();
    void storedDcSocRange_data();
    void storedDcSocRange();
    void storedFlags_data();
    void storedFlags();
    void storedManualValues_data();
    void storedManualValues();
    void manualPowerFromUserActions_data();
    void manualPowerFromUserActions();
    void manualPowerKeptAtRestart();
    void absentManualValues_data();
    void absentManualValues();
    void staleGroupsRemovedInOneWrite_data();
    void staleGroupsRemovedInOneWrite();
    void storedManualSoC_data();
    void storedManualSoC();
    void damagedValueWarnedOnce();
    void unstorableWrite_data();
    void unstorableWrite();
    void unreadableSettingsAtStart();
    void malformedSettingsKept_data();
    void malformedSettingsKept();
    void writeAfterUnstoredChange_data();
    void writeAfterUnstoredChange();
    void keptChangeStoredAtNextOpen();
    void handWrittenFileLeftAsItIs_data();
    void handWrittenFileLeftAsItIs();
    void stoppedWriteLeftover_data();
    void stoppedWriteLeftover();
    void settingsReadWhole_data();
    void settingsReadWhole();
    void byteOrderMarkBeforeWrite_data();
    void byteOrderMarkBeforeWrite();
    void replacementKeepsOwnership_data();
    void replacementKeepsOwnership();
    void unstorableWriteCause_data();
    void unstorableWriteCause();
    void writesWhereFolderCannotBeLocked();
    void thingTracking();
    void chargersVisitedInOrderOfAddition();
    void manualValuesFromUserActions();
    void surplusCoverage_data();
    void surplusCoverage();
    void targetPercentage();
    void plugInStartsManualSoCSession();
    void dcVehicleKeepsReportedLevel();
    void lockOnUnplug_data();
    void lockOnUnplug();

private:
    // Each call opens a new EnergySettings, so the value comes from a fresh opening of the
    // settings rather than from the manager's own object. An absent key gives an invalid QVariant,
    // which reads as 0 or false.
    QVariant storedValue(const QString &key);
    static QByteArray fileContent(const QString &path);
    static bool writeFile(const QString &path, const QByteArray &content);
    // The device and inode of the file: another one once it was replaced.
    static QPair<quint64, quint64> fileIdentity(const QString &path);
    // Which of the warnings about energy.conf match no pattern, and which
    // pattern matched none of them; empty when they match one to one.
    static QString warningMismatch(const QStringList &warnings, const QStringList &patterns);
    // Creates the manager and tells the mismatch of its warnings.
    SmartChargingManager *createManagerWarning(const QStringList &patterns, QString *mismatch);
    // A global setting by its getter's name, or a field of the charger's
    // configuration as a client reads it.
    static QVariant readBack(SmartChargingManager *manager, const ThingId &evChargerId,
                             const QString &name);
    // A new manager whose namespace "TevraEnergy" the core serves.
    SmartChargingManager *createServedManager();
    // The end time of the charger's configuration as a client gets it.
    QVariant endDateTimeOverJsonRpc(const ThingId &evChargerId);
    // The end time of the charger's configuration as the D-Bus service publishes it.
    QString endDateTimeOverDbus(const ThingId &evChargerId) const;
};

// An EnergySettings opened only for this read and closed when the function returns.
QVariant TestManagerSettings::storedValue(const QString &key)
{
    EnergySettings settings;
    return settings.value(key);
}

// Returns the raw bytes, or an empty array when the file cannot be opened. An empty array compares
// equal to an empty file.
QByteArray TestManagerSettings::fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates an existing file. The result is true only when open succeeded and every byte
// was accepted; the QFile closes the file when it goes out of scope at return.
bool TestManagerSettings::writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Unlike fileContent, this tells a rewrite in place from a replacement: a rename brings a new
// inode, so an unchanged pair means the file was not replaced. A failed stat gives {0, 0}.
QPair<quint64, quint64> TestManagerSettings::fileIdentity(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {quint64(status.st_dev), quint64(status.st_ino)};
}

// Only warnings that mention "energy.conf" take part; all others are ignored. Each pattern, in
// order, uses up the first remaining warning it matches, so two equal patterns need two warnings.
// Example: warnings A and B, both about energy.conf, and a single pattern matching A give
// "unexpected: B; missing: ".
QString TestManagerSettings::warningMismatch(const QStringList &warnings,
                                             const QStringList &patterns)
{
    // filter() is case-sensitive and matches anywhere in the text.
    QStringList unexpected = warnings.filter("energy.conf");
    QStringList missing;
    for (const QString &pattern : patterns) {
        const QRegularExpression expression(pattern);
        const auto matching = std::find_if(
            unexpected.begin(), unexpected.end(),
            [&expression](const QString &warning) { return expression.match(warning).hasMatch(); });
        // A pattern with no match left is reported as missing; a matched warning is taken out so
        // that no later pattern can match it again.
        if (matching == unexpected.end())
            missing.append(pattern);
        else
            unexpected.erase(matching);
    }
    if (unexpected.isEmpty() && missing.isEmpty())
        return QString();
    // The two lists are joined with " | " so the QVERIFY2 message shows each warning on its own.
    return "unexpected: " + unexpected.join(" | ") + "; missing: " + missing.join(" | ");
}

// The collector lives only while createManager runs, so only warnings from the manager's start are
// compared; mismatch must point at a string.
SmartChargingManager *TestManagerSettings::createManagerWarning(const QStringList &patterns,
                                                                QString *mismatch)
{
    WarningCollector collector;
    // createManager is the base's helper, as used by every test.
    SmartChargingManager *manager = createManager();
    *mismatch = warningMismatch(collector.warnings(), patterns);
    return manager;
}

// Looks the name up in three places, in order: the four global getters, the three manual values,
// then the configuration as JsonHandler::pack turns it into a map for clients. A name found in
// none of them gives an invalid QVariant. batteryLevelConsideration is not among the globals, so
// the tables ask for batteryLevelLowerLimit instead.
QVariant TestManagerSettings::readBack(SmartChargingManager *manager, const ThingId &evChargerId,
                                       const QString &name)
{
    // Keyed by getter name; phasePowerLimit comes out as an unsigned number, so the tables expect
    // values such as 16u.
    const QVariantMap globals {{"phasePowerLimit", manager->phasePowerLimit()},
                               {"acquisitionTolerance", manager->acquisitionTolerance()},
                               {"batteryLevelLowerLimit", manager->batteryLevelLowerLimit()},
                               {"batteryLevelUpperLimit", manager->batteryLevelUpperLimit()}};
    if (globals.contains(name))
        return globals.value(name);
    // The manual values are no properties of the configuration.
    const ChargingConfiguration configuration = manager->chargingConfiguration(evChargerId);
    const QVariantMap manualValues {
        {"manualMaxChargingCurrent", configuration.manualMaxChargingCurrent()},
        {"manualDesiredPhaseCount", configuration.manualDesiredPhaseCount()},
        {"manualChargingPower", configuration.manualChargingPower()}};
    if (manualValues.contains(name))
        return manualValues.value(name);
    // In the packed form a mode reads as its name, such as "ChargingModeEco", and the repeat days
    // as a list, as the storedValuesOutOfRange table expects.
    return JsonHandler::pack(configuration).toMap().value(name);
}

// The handler gets the manager as its QObject parent, so it goes away with the manager. A failed
// registration returns nullptr, which the callers' QVERIFY reports.
SmartChargingManager *TestManagerSettings::createServedManager()
{
    SmartChargingManager *manager = createManager();
    // Served while the manager lives, as in the plug-in.
    auto *handler = new TevraEnergyJsonHandler(m_spotMarketManager, manager, manager);
    // Registers the handler on the core's JSON-RPC server with the two numbers given here.
    if (!tevraserver::TevraCore::instance()->jsonRpcServer()->registerJsonHandler(handler, 0, 2))
        return nullptr;
    return manager;
}

QVariant TestManagerSettings::endDateTimeOverJsonRpc(const ThingId &evChargerId)
{
    // injectAndWait sends the method to the core and returns the reply. The configurations sit
    // under params.chargingConfigurations as a list of maps.
    const QVariantList configurations = injectAndWait("TevraEnergy.GetChargingConfigurations")
                                            .toMap()
                                            .value("params")
                                            .toMap()
                                            .value("chargingConfigurations")
                                            .toList();
    // Matched by evChargerId read as a UUID, so the brace form of the id's text does not matter.
    for (const QVariant &configuration : configurations) {
        if (configuration.toMap().value("evChargerId").toUuid() == evChargerId)
            return configuration.toMap().value("endDateTime");
    }
    // Absent when no configuration has the id; its toLongLong() is 0, which fails the comparisons
    // in the tests.
    return QVariant();
}

QString TestManagerSettings::endDateTimeOverDbus(const ThingId &evChargerId) const
{
    // Reads m_manager's configuration and packs it the way EnergyManagerDbusInterface publishes
    // it. The end time comes out as text with its UTC offset, as the dbusText column shows.
    return EnergyManagerDbusInterface::packChargingConfiguration(
               m_manager->chargingConfiguration(evChargerId))
        .value("endDateTime")
        .toString();
}

void TestManagerSettings::globalSettings_data()
{
    // The setter's name, as dispatched in globalSettings; empty calls nothing.
    QTest::addColumn<QString>("setter");
    // Most setters take one argument; setBatteryLevelLimits takes the lower and the upper limit.
    QTest::addColumn<QList<double>>("arguments");
    // How many times the setter is called with the same arguments.
    QTest::addColumn<int>("calls");
    QTest::addColumn<QList<double>>("getters"); // limit, tolerance, consideration, lower, upper
    // Each entry is a signal's name followed by its values as QString::number writes them, so 1.0
    // appears as "1".
    QTest::addColumn<QStringList>("expectedSignals");
    // Keys of energy.conf against the numbers they should hold. An absent key reads as 0 on both
    // sides of the comparison.
    QTest::addColumn<QVariantMap>("stored");

    // In the order of the getters column. The lower limit equals the consideration in every row,
    // and the getters follow the setters at once.
    const QList<double> defaults {0, 0.5, 0.9, 0.9, 1.0};
    QTest::newRow("defaults without energy.conf")
        << QString() << QList<double>() << 0 << defaults << QStringList() << QVariantMap();
    // Setting the limit to its current value 0 emits nothing.
    QTest::newRow("unchanged phase power limit") << "phasePowerLimit" << QList<double> {0} << 1
                                                 << defaults << QStringList() << QVariantMap();
    QTest::newRow("phase power limit")
        << "phasePowerLimit" << QList<double> {16} << 1 << QList<double> {16, 0.5, 0.9, 0.9, 1.0}
        << QStringList {"phasePowerLimit 16"} << QVariantMap {{"phasePowerConsumptionLimit", 16}};
    // 1.5 is held at 1. The second call still emits, as expectedSignals lists the signal twice
    // although the value stays 1.
    QTest::newRow("tolerance above 1, twice")
        << "acquisitionTolerance" << QList<double> {1.5} << 2
        << QList<double> {0, 1.0, 0.9, 0.9, 1.0}
        << QStringList {"acquisitionTolerance 1", "acquisitionTolerance 1"}
        << QVariantMap {{"acquisitionTolerance", 1.0}};
    // A negative tolerance is held at 0.
    QTest::newRow("negative tolerance")
        << "acquisitionTolerance" << QList<double> {-0.2} << 1
        << QList<double> {0, 0, 0.9, 0.9, 1.0} << QStringList {"acquisitionTolerance 0"}
        << QVariantMap {{"acquisitionTolerance", 0.0}};
    // The consideration is the lower limit, so setting it emits both signals and moves the lower
    // limit to 0.7 with the upper left at 1.
    QTest::newRow("consideration")
        << "batteryLevelConsideration" << QList<double> {0.7} << 1
        << QList<double> {0, 0.5, 0.7, 0.7, 1.0}
        << QStringList {"batteryLevelConsideration 0.7", "batteryLevelLimits 0.7 1"}
        << QVariantMap {{"batteryLevelConsideration", 0.7}};
    // The lower 1.2 is held at 1.0 and is then above the upper 0.95. The setter still takes the
    // pair and stores consideration 1 and upper 0.95, and a restart then refuses that pair:
    // limitsInOrder is false, and the reloaded manager reads 0.9 and 1.0 and warns.
    QTest::newRow("limits with lower above 1")
        << "batteryLevelLimits" << QList<double> {1.2, 0.95} << 1
        << QList<double> {0, 0.5, 1.0, 1.0, 0.95}
        << QStringList {"batteryLevelConsideration 1", "batteryLevelLimits 1 0.95"}
        << QVariantMap {{"batteryLevelConsideration", 1.0}, {"batteryLevelUpperLimit", 0.95}};
    // The lower stays 0.9, so only the limits signal fires.
    QTest::newRow("limits with only the upper changed")
        << "batteryLevelLimits" << QList<double> {0.9, 0.8} << 1
        << QList<double> {0, 0.5, 0.9, 0.9, 0.8} << QStringList {"batteryLevelLimits 0.9 0.8"}
        << QVariantMap {{"batteryLevelConsideration", 0.9}, {"batteryLevelUpperLimit", 0.8}};
}

void TestManagerSettings::globalSettings()
{
    QFETCH(QString, setter);
    QFETCH(QList<double>, arguments);
    QFETCH(int, calls);
    QFETCH(QList<double>, getters);
    QFETCH(QStringList, expectedSignals);
    QFETCH(QVariantMap, stored);

    // The file is never written before the setters run, so the first manager starts from the
    // defaults.
    SmartChargingManager *manager = createManager();
    QStringList emitted;
    // Turns a signal into one comparable string. Example: batteryLevelLimits(0.7, 1.0) records
    // "batteryLevelLimits 0.7 1".
    auto record = [&emitted](const QString &name, const QList<double> &values) {
        QStringList texts {name};
        for (double value : values)
            texts.append(QString::number(value));
        emitted.append(texts.join(' '));
    };
    // The lambdas capture emitted by reference, and this is the connection's context, so they are
    // dropped with the test object.
    connect(manager, &SmartChargingManager::phasePowerLimitChanged, this,
            [&](int value) { record("phasePowerLimit", {double(value)}); });
    connect(manager, &SmartChargingManager::acquisitionToleranceChanged, this,
            [&](double value) { record("acquisitionTolerance", {value}); });
    connect(manager, &SmartChargingManager::batteryLevelConsiderationChanged, this,
            [&](double value) { record("batteryLevelConsideration", {value}); });
    connect(manager, &SmartChargingManager::batteryLevelLimitsChanged, this,
            [&](double lower, double upper) {
                record("batteryLevelLimits", {lower, upper});
            });

    // Any other setter name, such as the empty one of the defaults row, matches no branch and
    // calls nothing.
    for (int i = 0; i < calls; ++i) {
        if (setter == "phasePowerLimit")
            manager->setPhasePowerLimit(uint(arguments.at(0)));
        else if (setter == "acquisitionTolerance")
            manager->setAcquisitionTolerance(arguments.at(0));
        else if (setter == "batteryLevelConsideration")
            manager->setBatteryLevelConsideration(arguments.at(0));
        else if (setter == "batteryLevelLimits")
            manager->setBatteryLevelLimits(arguments.at(0), arguments.at(1));
    }

    // Compared as double because the getters column holds doubles.
    QCOMPARE(double(manager->phasePowerLimit()), getters.at(0));
    QCOMPARE(manager->acquisitionTolerance(), getters.at(1));
    QCOMPARE(manager->batteryLevelConsideration(), getters.at(2));
    QCOMPARE(manager->batteryLevelLowerLimit(), getters.at(3));
    QCOMPARE(manager->batteryLevelUpperLimit(), getters.at(4));
    QCOMPARE(emitted, expectedSignals);
    // The global keys under [General]. The consideration is stored under its own name, and no
    // separate lower-limit key exists.
    for (const QString &key : QStringList {"phasePowerConsumptionLimit", "acquisitionTolerance",
                                           "batteryLevelConsideration", "batteryLevelUpperLimit"})
        QCOMPARE(storedValue(key).toDouble(), stored.value(key).toDouble());

    // A new manager reads what the setters wrote; limits in the order that
    // "SetBatteryLevelLimits" refuses, the lower above the upper, read as
    // their defaults.
    const bool limitsInOrder = getters.at(3) <= getters.at(4);
    if (!limitsInOrder)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("limits read from \".*/energy\\.conf\" are "
                                                "refused, the lower above the upper: "
                                                "\"batteryLevelConsideration\""));
    // A second manager reads what the first one wrote. A warning registered above that never
    // arrives fails the test, so refused limits must be warned at this start.
    SmartChargingManager *reloaded = createManager();
    QCOMPARE(double(reloaded->phasePowerLimit()), getters.at(0));
    QCOMPARE(reloaded->acquisitionTolerance(), getters.at(1));
    // A refused pair reads as the defaults 0.9 and 1.0.
    QCOMPARE(reloaded->batteryLevelLowerLimit(), limitsInOrder ? getters.at(3) : 0.9);
    QCOMPARE(reloaded->batteryLevelUpperLimit(), limitsInOrder ? getters.at(4) : 1.0);
}

void TestManagerSettings::settingsMigration_data()
{
    // True makes the test lock the settings folder itself before the manager starts and hold it
    // past the manager's wait.
    QTest::addColumn<bool>("folderHeld"); // by another process, past the wait
    QTest::newRow("the folder free") << false;
    QTest::newRow("the folder held at start") << true;
}

void TestManagerSettings::settingsMigration()
{
    QFETCH(bool, folderHeld);
    // The charger's id names its group in the old layout.
    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    const QString unknownId = QUuid::createUuid().toString();
    {
        // Writes the old layout: a global lockOnUnplug key and a ChargingInfos group with one
        // known charger and one charger that no thing has. The block ends the EnergySettings
        // before the manager starts.
        EnergySettings settings;
        settings.setValue("lockOnUnplug", true);
        settings.beginGroup("ChargingInfos");
        settings.beginGroup(charger->id().toString());
        settings.setValue("chargingMode", 1);
        // Stored as an unsigned number, as the configuration keeps it.
        settings.setValue("targetPercentage", 70u);
        settings.setValue("manualMaxChargingCurrent", 12.0);
        settings.setValue("dischargeFloorPercentage", 50u); // unknown to the old form
        settings.endGroup();
        settings.beginGroup(unknownId);
        // The unknown charger's group; the manager warns about it and it does not survive the
        // migration.
        settings.setValue("chargingMode", 2);
        settings.endGroup();
        settings.endGroup();
    }
    // One warning for the unknown charger, matched by any id.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("EV charger with ID .* not found in system"));
    // Not inherited by a child: the lock is its open file's.
    const int folder = ::open(QFile::encodeName(TevraSettings::settingsPath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The descriptor holds the flock; opening the folder must succeed in both rows.
    QVERIFY(folder >= 0);
    // Closes the descriptor, and with it any lock, even when a later check fails and the test
    // returns early.
    const auto releaseFolder = qScopeGuard([folder]() { ::close(folder); });
    // flock locks belong to an open file, so this lock conflicts even with the manager's own
    // opening of the folder in the same process. LOCK_NB makes the test fail at once rather than
    // wait if the lock were taken.
    if (folderHeld) {
        QCOMPARE(::flock(folder, LOCK_EX | LOCK_NB), 0);
        // While the folder is held, the migration keeps its result in memory and warns that it is
        // not stored yet.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not storing settings in .* yet"));
    }
    // Starts reading the old layout; with the folder held, the migrated form is not written at
    // this point.
    SmartChargingManager *manager = createManager();

    // What the manager uses does not depend on whether the migration was stored.
    const ChargingConfiguration configuration = manager->chargingConfiguration(charger->id());
    // The old global lockOnUnplug has become the charger's own flag.
    QVERIFY(configuration.lockOnUnplug());
    // chargingMode 1 of the old form reads as ChargingModeEco.
    QCOMPARE(configuration.chargingMode(), ChargingConfiguration::ChargingModeEco);
    QCOMPARE(configuration.targetPercentage(), 70u);
    QCOMPARE(configuration.manualMaxChargingCurrent(), 12.0);
    // The 50 written under the old form is not taken: a migrated configuration gets 30, the
    // default discharge floor.
    QCOMPARE(configuration.dischargeFloorPercentage(), 30u);

    // While the folder is held, the file still holds the old group.
    if (folderHeld) {
        QVERIFY(fileContent(energySettingsPath()).contains("ChargingInfos"));
        ::flock(folder, LOCK_UN);
        // After the unlock nothing else is called: QTRY keeps processing events for up to 10 s, so
        // the stored migration has to come from the manager retrying on its own.
        QTRY_VERIFY_WITH_TIMEOUT(!fileContent(energySettingsPath()).contains("ChargingInfos"),
                                 10000);
    }
    // After the migration the file holds only the new form.
    EnergySettings settings;
    // The global key has moved into the charger's group.
    QVERIFY(!settings.contains("lockOnUnplug"));
    QVERIFY(!settings.childGroups().contains("ChargingInfos"));
    settings.beginGroup("ChargingConfigurations");
    // The unknown charger's group was not carried over.
    QCOMPARE(settings.childGroups(), QStringList {charger->id().toString()});
    QCOMPARE(settings.value(charger->id().toString() + "/lockOnUnplug").toBool(), true);
}

void TestManagerSettings::configurationLoading()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    // A second group under an id that no thing has.
    const QString unknownId = QUuid::createUuid().toString();
    {
        EnergySettings settings;
        settings.beginGroup("ChargingConfigurations");
        // Only chargingMode is written, so every other key of the group is absent.
        settings.setValue(charger->id().toString() + "/chargingMode", 1);
        settings.setValue(unknownId + "/chargingMode", 1);
    }
    // The group of the unknown id produces this warning at start.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("EV charger with ID .* not found in system"));
    SmartChargingManager *manager = createManager();

    // Absent keys load with the file's values, not with a new configuration's;
    // absent manual values load with a new configuration's.
    const ChargingConfiguration configuration = manager->chargingConfiguration(charger->id());
    QCOMPARE(configuration.chargingMode(), ChargingConfiguration::ChargingModeEco);
    // The absent target reads as 0, the value of an absent key, rather than as a new
    // configuration's 80.
    QCOMPARE(configuration.targetPercentage(), 0u);
    // The absent manual current reads as a new configuration's 6 A.
    QCOMPARE(configuration.manualMaxChargingCurrent(), 6.0);
    // Only the known charger gets a charging state.
    QCOMPARE(manager->chargingStates().count(), 1);

    // A new opening shows that the start removed the unknown charger's group from the file.
    EnergySettings settings;
    settings.beginGroup("ChargingConfigurations");
    QCOMPARE(settings.childGroups(), QStringList {charger->id().toString()});
}

void TestManagerSettings::configurationValidation_data()
{
    // "none" keeps the random id, which names no charger.
    QTest::addColumn<QString>("charger"); // "ac", "dc" or "none"
    // Keys that override the defaults built in configurationValidation, and "interfaces" for the
    // car's charging interfaces.
    QTest::addColumn<QVariantMap>("changes");
    // True expects no error, one change signal and the configuration taken as given.
    QTest::addColumn<bool>("accepted");
    // A pattern for the warning of a refused configuration; empty for an accepted one.
    QTest::addColumn<QString>("warning");

    // A random charger id is refused before any field is looked at.
    QTest::newRow("unknown charger") << "none" << QVariantMap() << false << "No such EV charger:";
    QTest::newRow("target 101") << "ac" << QVariantMap {{"targetPercentage", 101}} << false
                                << "target percentage out of range: 101";
    // The escaped parentheses make the pattern match the list as the warning prints it, "(1, 0)".
    QTest::newRow("repeat day 0") << "ac" << QVariantMap {{"repeatDays", QVariantList {1, 0}}}
                                  << false << "repeat days invalid.*\\(1, 0\\)";
    QTest::newRow("repeat day 8") << "ac" << QVariantMap {{"repeatDays", QVariantList {8}}} << false
                                  << "repeat days invalid";
    QTest::newRow("daily share 101")
        << "ac" << QVariantMap {{"dailySpotMarketPercentage", 101}} << false
        << "daily spot market percentage value out of range: 101 is not in the range";
    QTest::newRow("discharge floor 101") << "ac" << QVariantMap {{"dischargeFloorPercentage", 101}}
                                         << false << "discharge floor percentage out of range: 101";
    // A DC charger needs its discharge floor below the target; 80 at 80 is refused.
    QTest::newRow("dc floor at target")
        << "dc" << QVariantMap {{"dischargeFloorPercentage", 80}, {"targetPercentage", 80}} << false
        << "SoC range invalid: 80 80";
    // An AC charger has no such rule, so the same pair is accepted.
    QTest::newRow("ac floor at target")
        << "ac" << QVariantMap {{"dischargeFloorPercentage", 80}, {"targetPercentage", 80}} << true
        << QString();
    // An AC charger refuses a car id that no thing has.
    QTest::newRow("ac unknown car") << "ac" << QVariantMap {{"assignedCarId", "unknown"}} << false
                                    << "The given assigned car id cannot be found in the system.";
    // A DC charger refuses it with a warning about battery level information.
    QTest::newRow("dc unknown car")
        << "dc" << QVariantMap {{"assignedCarId", "unknown"}} << false
        << "Assigned DC vehicle does not provide battery level information.";
    QTest::newRow("ac with dc vehicle")
        << "ac" << QVariantMap {{"assignedCarId", "dcVehicle"}} << false
        << "The assigned AC vehicle must provide AC charging capability states.";
    QTest::newRow("dc with ac car")
        << "dc" << QVariantMap {{"assignedCarId", "car"}} << false
        << "The assigned DC vehicle must provide DC charging capability states.";
    // A car whose charging interfaces are "acdc" may be assigned to both kinds of charger.
    QTest::newRow("ac with acdc car")
        << "ac" << QVariantMap {{"assignedCarId", "car"}, {"interfaces", "acdc"}} << true
        << QString();
    QTest::newRow("dc with acdc car")
        << "dc" << QVariantMap {{"assignedCarId", "car"}, {"interfaces", "acdc"}} << true
        << QString();
}

void TestManagerSettings::configurationValidation()
{
    QFETCH(QString, charger);
    QFETCH(QVariantMap, changes);
    QFETCH(bool, accepted);
    QFETCH(QString, warning);

    // Four things with distinct mock numbers; the car and the DC vehicle serve the assigned-car
    // rows.
    Thing *acCharger = addThing(chargerThingClassId, "AC charger", 1);
    Thing *dcCharger = addThing(dcChargerThingClassId, "DC charger", 2);
    Thing *car = addThing(carThingClassId, "Car", 3);
    Thing *dcVehicle = addThing(dcVehicleThingClassId, "DC vehicle", 4);
    QVERIFY(acCharger && dcCharger && car && dcVehicle);
    // Set before the manager starts, so the manager sees the car's interfaces from the start.
    if (changes.contains("interfaces"))
        car->setStateValue("chargingInterfaces", changes.value("interfaces"));
    SmartChargingManager *manager = createManager();

    // A random id stands for the "none" row unless a charger is chosen below.
    ThingId chargerId = ThingId::createUuid();
    if (charger == "ac")
        chargerId = acCharger->id();
    else if (charger == "dc")
        chargerId = dcCharger->id();
    // Saved so that a refused configuration can be shown to leave the old one unchanged.
    const ChargingConfiguration before = manager->chargingConfiguration(chargerId);

    // An eco configuration that passes every check unless a row overrides a field: target 90,
    // floor 30, daily share 0.
    ChargingConfiguration configuration(chargerId);
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEco);
    configuration.setTargetPercentage(changes.value("targetPercentage", 90).toUInt());
    configuration.setDischargeFloorPercentage(
        changes.value("dischargeFloorPercentage", 30).toUInt());
    configuration.setDailySpotMarketPercentage(
        changes.value("dailySpotMarketPercentage", 0).toUInt());
    QList<int> repeatDays;
    for (const QVariant &day : changes.value("repeatDays").toList())
        repeatDays.append(day.toInt());
    configuration.setRepeatDays(repeatDays);
    const QString carName = changes.value("assignedCarId").toString();
    // "unknown" assigns a fresh random id, which no thing has.
    if (carName == "unknown")
        configuration.setAssignedCarId(ThingId::createUuid());
    else if (carName == "car")
        configuration.setAssignedCarId(car->id());
    else if (carName == "dcVehicle")
        configuration.setAssignedCarId(dcVehicle->id());

    // Created before the call so that a signal emitted during it is counted.
    QSignalSpy changed(manager, &SmartChargingManager::chargingConfigurationChanged);
    // A warning registered here that never arrives fails the test.
    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const EnergyManager::EnergyError result = manager->setChargingConfiguration(configuration);
    // A refused configuration changes nothing, emits nothing and, since nothing was stored, leaves
    // no energy.conf behind.
    if (!accepted) {
        QCOMPARE(result, EnergyManager::EnergyErrorInvalidParameter);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(manager->chargingConfiguration(chargerId), before);
        QVERIFY(!QFile::exists(energySettingsPath()));
        return;
    }
    QCOMPARE(result, EnergyManager::EnergyErrorNoError);
    QCOMPARE(changed.count(), 1);
    // An accepted configuration is kept exactly as given.
    QCOMPARE(manager->chargingConfiguration(chargerId), configuration);
}

void TestManagerSettings::configurationPersistence()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    Thing *car = addThing(carThingClassId, "Car", 2);
    QVERIFY(charger && car);
    SmartChargingManager *manager = createManager();

    // Sets every field that the file stores, so the reload below compares a full configuration.
    ChargingConfiguration configuration(charger->id());
    configuration.setAssignedCarId(car->id());
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEcoWithTargetTime);
    configuration.setEndDateTime(QDateTime(QDate(2026, 12, 24), QTime(7, 30)));
    configuration.setRepeatDays({1, 5});
    configuration.setTargetPercentage(75);
    configuration.setDailySpotMarketPercentage(20);
    configuration.setStopOnTargetPercentage(true);
    configuration.setLocale(QLocale("de_AT"));
    // The first set stores the configuration and creates the file.
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);

    {
        // Reads the raw file with a plain QSettings, independent of EnergySettings, to show what
        // any reader of the INI file finds.
        QSettings file(energySettingsPath(), QSettings::IniFormat);
        file.beginGroup("ChargingConfigurations/" + charger->id().toString());
        // The group holds 14 keys; a field added to or dropped from the stored configuration
        // changes this count.
        QCOMPARE(file.childKeys().count(), 14);
        // The mode is stored as its number: ChargingModeEcoWithTargetTime is 2.
        QCOMPARE(file.value("chargingMode").toInt(), 2);
        QCOMPARE(file.value("targetPercentage").toUInt(), 75u);
        // The car id is stored in a form that QVariant turns back into a UUID.
        QCOMPARE(file.value("assignedCarId").toUuid(), QUuid(car->id()));
    }

    // Equal again, and equal with other manual values: nothing happens.
    QSignalSpy changed(manager, &SmartChargingManager::chargingConfigurationChanged);
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    // The manual values differ now, but the manager does not take them from
    // setChargingConfiguration.
    configuration.setManualChargingEnabled(true);
    configuration.setManualMaxChargingCurrent(20);
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    QCOMPARE(changed.count(), 0);
    // The manual current stays at a new configuration's 6 A, although the set passed 20.
    QCOMPARE(manager->chargingConfiguration(charger->id()).manualMaxChargingCurrent(), 6.0);

    // A second manager reads the file that the first one wrote.
    SmartChargingManager *reloaded = createManager();
    const ChargingConfiguration loaded = reloaded->chargingConfiguration(charger->id());
    QCOMPARE(loaded.endDateTime(), configuration.endDateTime());
    QCOMPARE(loaded.repeatDays(), QList<int>({1, 5}));
    QCOMPARE(loaded.locale(), QLocale("de_AT"));
    QCOMPARE(loaded.dailySpotMarketPercentage(), 20u);
    QVERIFY(loaded.stopOnTargetPercentage());
}

// The two one-off targets at 02:30 of the day the clocks go back in Vienna,
// one in summer time and one in winter time, and a repeating target set in
// summer, as a client sets them and as a restart reads them.
void TestManagerSettings::targetTimesKeptAtRestart()
{
    // Restores the process's time zone when the test ends, whichever check fails.
    const TestZone zone;
    TestZone::use("Europe/Vienna");

    // 00:30 UTC on the day the clocks go back is 02:30 summer time (UTC+2).
    const QDateTime firstTarget(QDate(2022, 10, 30), QTime(0, 30), Qt::UTC);
    // 01:30 UTC is the second 02:30 that day, in winter time (UTC+1).
    const QDateTime secondTarget(QDate(2022, 10, 30), QTime(1, 30), Qt::UTC);
    // 05:30 UTC in July is 07:30 summer time.
    const QDateTime repeatingTarget(QDate(2022, 7, 1), QTime(5, 30), Qt::UTC);
    Thing *first = addThing(chargerThingClassId, "First", 1);
    Thing *second = addThing(chargerThingClassId, "Second", 2);
    Thing *repeating = addThing(chargerThingClassId, "Repeating", 3);
    QVERIFY(first && second && repeating);
    SmartChargingManager *manager = createManager();
    const QList<std::tuple<Thing *, QDateTime, QList<int>>> targets {
        {first, firstTarget, {}},
        {second, secondTarget, {}},
        {repeating, repeatingTarget, {1, 2, 3, 4, 5, 6, 7}}};
    // The structured binding takes each tuple apart; an empty repeat list makes a one-off target.
    for (const auto &[charger, target, repeatDays] : targets) {
        ChargingConfiguration configuration(charger->id());
        configuration.setChargingMode(ChargingConfiguration::ChargingModeEcoWithTargetTime);
        // A client's seconds since the epoch, in local time.
        configuration.setEndDateTime(QDateTime::fromSecsSinceEpoch(target.toSecsSinceEpoch()));
        configuration.setRepeatDays(repeatDays);
        QCOMPARE(manager->setChargingConfiguration(configuration),
                 EnergyManager::EnergyErrorNoError);
    }

    // Makes the next opening parse the file again, so the second manager reads the bytes on disk
    // rather than what the process parsed before.
    QVERIFY(SettingsReparse::atNextOpen(energySettingsPath()));

    SmartChargingManager *reloaded = createManager();
    // Each one-off target must come back as its own instant, not as a wall-clock time that both
    // passes share.
    const QDateTime firstLoaded = reloaded->chargingConfiguration(first->id()).endDateTime();
    const QDateTime secondLoaded = reloaded->chargingConfiguration(second->id()).endDateTime();
    QCOMPARE(firstLoaded, firstTarget);
    QCOMPARE(secondLoaded, secondTarget);
    // Both read as 02:30 local time; only their instants tell them apart.
    QCOMPARE(firstLoaded.time(), QTime(2, 30));
    QCOMPARE(secondLoaded.time(), QTime(2, 30));
    // Set at 07:30 summer time, it is due at 07:30 winter time as well.
    QCOMPARE(reloaded->chargingConfiguration(repeating->id())
                 .nextEndDateTime(QDateTime(QDate(2022, 11, 2), QTime(0, 0), Qt::UTC)),
             QDateTime(QDate(2022, 11, 2), QTime(6, 30), Qt::UTC));

    // Stored as the instant, for any reader of the file.
    {
        // A plain QSettings shows the stored form, without the manager's reading.
        QSettings file(energySettingsPath(), QSettings::IniFormat);
        const QDateTime stored
            = file.value("ChargingConfigurations/" + first->id().toString() + "/endDateTime")
                  .toDateTime();
        QCOMPARE(stored, firstTarget);
        // Stored with a UTC timestamp, so a reader in any zone gets the same instant.
        QCOMPARE(stored.timeSpec(), Qt::UTC);
    }
}

// A client's target at either pass of an hour that the clocks repeat, where
// both passes count as standard time (Almaty, Moscow) or not (Vienna). Each
// time the process last converted a local time of the other side of the
// change, as any part of it may have done, before the client set or read
// the target.
void TestManagerSettings::clientTargetTimesKeptAtRestart_data()
{
    // The zone the process uses for the row.
    QTest::addColumn<QByteArray>("zone");
    // The instant the client sends, as a UTC date and time.
    QTest::addColumn<QDateTime>("target");
    QTest::addColumn<QDate>("otherSide"); // its noon lies on the other side of the change
    // How the D-Bus service writes the target, with the offset of its pass.
    QTest::addColumn<QString>("dbusText");

    // ISODate with a trailing Z yields a UTC QDateTime.
    const auto utc = [](const char *text) { return QDateTime::fromString(text, Qt::ISODate); };
    // Before the change Almaty is at UTC+6: 17:30 UTC is 23:30 local; otherSide's noon lies after
    // the change.
    QTest::newRow("Almaty, first 23:30") << QByteArray("Asia/Almaty") << utc("2024-02-29T17:30:00Z")
                                         << QDate(2024, 3, 1) << "2024-02-29T23:30:00+06:00";
    // After the change the same 23:30 is at UTC+5, 18:30 UTC; otherSide's noon lies before it.
    QTest::newRow("Almaty, second 23:30")
        << QByteArray("Asia/Almaty") << utc("2024-02-29T18:30:00Z") << QDate(2024, 2, 29)
        << "2024-02-29T23:30:00+05:00";
    // 21:30 UTC is 01:30 at UTC+4 and 22:30 UTC is 01:30 at UTC+3, the two passes of Moscow's
    // repeated hour.
    QTest::newRow("Moscow, first 01:30")
        << QByteArray("Europe/Moscow") << utc("2014-10-25T21:30:00Z") << QDate(2014, 10, 27)
        << "2014-10-26T01:30:00+04:00";
    QTest::newRow("Moscow, second 01:30")
        << QByteArray("Europe/Moscow") << utc("2014-10-25T22:30:00Z") << QDate(2014, 10, 25)
        << "2014-10-26T01:30:00+03:00";
    // Vienna's pair, where the first pass is summer time: 00:30 UTC at +02:00, 01:30 UTC at
    // +01:00.
    QTest::newRow("Vienna, first 02:30")
        << QByteArray("Europe/Vienna") << utc("2022-10-30T00:30:00Z") << QDate(2022, 10, 31)
        << "2022-10-30T02:30:00+02:00";
    QTest::newRow("Vienna, second 02:30")
        << QByteArray("Europe/Vienna") << utc("2022-10-30T01:30:00Z") << QDate(2022, 10, 29)
        << "2022-10-30T02:30:00+01:00";
}

void TestManagerSettings::clientTargetTimesKeptAtRestart()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, target);
    QFETCH(QDate, otherSide);
    QFETCH(QString, dbusText);

    // Brings the process's zone back when the test ends.
    const TestZone restored;
    TestZone::use(zone);
    // A local time converted through mktime leaves it the offset of its side
    // of the change, as any part of the process may do.
    const auto convertOtherSide = [otherSide]() { QDateTime(otherSide, QTime(12, 0)).toUTC(); };
    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    // The JSON-RPC namespace must be served before the first injectAndWait.
    QVERIFY(createServedManager());

    // Right before the client sets the target, the process last converted a time on the other side
    // of the change.
    convertOtherSide();
    // The end time goes over JSON-RPC as seconds since the epoch, as a client sends it.
    const QVariantMap configuration {{"evChargerId", charger->id().toString()},
                                     {"chargingMode", "ChargingModeEcoWithTargetTime"},
                                     {"endDateTime", target.toSecsSinceEpoch()}};
    // The reply's params.energyError holds the error as its enum name.
    const QVariant reply = injectAndWait("TevraEnergy.SetChargingConfiguration",
                                         {{"chargingConfiguration", configuration}});
    QCOMPARE(reply.toMap().value("params").toMap().value("energyError").toString(),
             QString("EnergyErrorNoError"));
    convertOtherSide();
    // Over JSON-RPC the same seconds come back, whichever side was converted last.
    QCOMPARE(endDateTimeOverJsonRpc(charger->id()).toLongLong(), target.toSecsSinceEpoch());
    // Over D-Bus the local time carries the offset of the target's own pass, e.g. +06:00 for the
    // first Almaty 23:30.
    QCOMPARE(endDateTimeOverDbus(charger->id()), dbusText);

    // A new served manager reads what the first one stored, as at a restart, and must give the
    // same answers.
    QVERIFY(createServedManager());
    convertOtherSide();
    QCOMPARE(endDateTimeOverJsonRpc(charger->id()).toLongLong(), target.toSecsSinceEpoch());
    QCOMPARE(endDateTimeOverDbus(charger->id()), dbusText);
}

// A local target time written into the file by hand, without an offset, is
// read by the rules of calendar data where the local clock skips or repeats it.
void TestManagerSettings::storedLocalTargetTimes_data()
{
    // The process's time zone for the row.
    QTest::addColumn<QByteArray>("zone");
    // Exactly what the file holds under endDateTime.
    QTest::addColumn<QString>("text");
    // The instant that the text must read as, in UTC.
    QTest::addColumn<QDateTime>("expected");

    const auto utc = [](const char *text) { return QDateTime::fromString(text, Qt::ISODate); };
    // 02:30 does not exist in Vienna that night; it reads as 03:30 summer time, which is 01:30
    // UTC.
    QTest::newRow("Vienna, skipped in spring: 03:30 summer time")
        << QByteArray("Europe/Vienna") << "2022-03-27T02:30:00" << utc("2022-03-27T01:30:00Z");
    // Of the two 02:30s, a text without an offset reads as the first, in summer time, 00:30 UTC.
    QTest::newRow("Vienna, repeated in autumn: the first")
        << QByteArray("Europe/Vienna") << "2022-10-30T02:30:00" << utc("2022-10-30T00:30:00Z");
    // An explicit +01:00 selects the second pass, 01:30 UTC.
    QTest::newRow("Vienna, repeated in autumn, with the second's offset")
        << QByteArray("Europe/Vienna") << "2022-10-30T02:30:00+01:00"
        << utc("2022-10-30T01:30:00Z");
    // In Almaty an offset-less 23:30 of the repeated hour reads as the first pass, at UTC+6: 17:30
    // UTC.
    QTest::newRow("Almaty, repeated at the change: the first")
        << QByteArray("Asia/Almaty") << "2024-02-29T23:30:00" << utc("2024-02-29T17:30:00Z");
}

void TestManagerSettings::storedLocalTargetTimes()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    // Restores the zone when the test ends.
    const TestZone restored;
    TestZone::use(zone);
    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    // writeSettings writes the given keys into the charger's group; mode 2 is eco with a target
    // time.
    writeSettings(charger->id(), {{"chargingMode", 2}, {"endDateTime", text}});
    QString mismatch;
    // An empty pattern list: reading any of these texts must not warn about energy.conf.
    SmartChargingManager *manager = createManagerWarning({}, &mismatch);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(manager->chargingConfiguration(charger->id()).endDateTime(), expected);
}

void TestManagerSettings::storedValuesOutOfRange_data()
{
    // Keys of [General] with their stored texts.
    QTest::addColumn<QVariantMap>("globals");
    // Keys of the charger's group with their stored texts.
    QTest::addColumn<QVariantMap>("configuration");
    QTest::addColumn<QVariantMap>("expected"); // by the names that readBack() takes
    // Patterns from notUsedWarning, each of which must match exactly one warning at start.
    QTest::addColumn<QStringList>("warnings");

    // Each warning names the key, the stored text, the file and the default.
    const auto global = [](const QString &key, const QString &text, const QString &reason,
                           const QString &fallback) {
        return notUsedWarning(key, text, reason, usingDefault(fallback));
    };
    // 5 lies above the allowed 0 to 1, so the default 0.5 takes its place.
    QTest::newRow("tolerance above 1")
        << QVariantMap {{"acquisitionTolerance", "5"}} << QVariantMap()
        << QVariantMap {{"acquisitionTolerance", 0.5}}
        << QStringList {global("acquisitionTolerance", "5", "is out of range", "0.5")};
    QTest::newRow("negative tolerance")
        << QVariantMap {{"acquisitionTolerance", "-0.1"}} << QVariantMap()
        << QVariantMap {{"acquisitionTolerance", 0.5}}
        << QStringList {global("acquisitionTolerance", "-0.1", "is out of range", "0.5")};
    // Text that does not parse as a number gives "is not a number" rather than "is out of range".
    QTest::newRow("tolerance as a word")
        << QVariantMap {{"acquisitionTolerance", "half"}} << QVariantMap()
        << QVariantMap {{"acquisitionTolerance", 0.5}}
        << QStringList {global("acquisitionTolerance", "half", "is not a number", "0.5")};
    // Quoted, "0,3" is one string; a decimal comma is not read as a number.
    QTest::newRow("tolerance with a decimal comma")
        << QVariantMap {{"acquisitionTolerance", "0,3"}} << QVariantMap()
        << QVariantMap {{"acquisitionTolerance", 0.5}}
        << QStringList {global("acquisitionTolerance", "0,3", "is not a number", "0.5")};
    // Written by hand without quotes, the comma makes a list of two.
    QTest::newRow("tolerance with a decimal comma, unquoted")
        << QVariantMap {{"acquisitionTolerance", QStringList {"0", "3"}}} << QVariantMap()
        << QVariantMap {{"acquisitionTolerance", 0.5}}
        << QStringList {global("acquisitionTolerance", "0, 3", "is not a number", "0.5")};
    QTest::newRow("tolerance in percent")
        << QVariantMap {{"acquisitionTolerance", "30%"}} << QVariantMap()
        << QVariantMap {{"acquisitionTolerance", 0.5}}
        << QStringList {global("acquisitionTolerance", "30%", "is not a number", "0.5")};
    // A double written by this process, not as text, reads as it is and warns nothing.
    QTest::newRow("tolerance set in this process")
        << QVariantMap {{"acquisitionTolerance", 0.3}} << QVariantMap()
        << QVariantMap {{"acquisitionTolerance", 0.3}} << QStringList();
    // "nan" counts as no number, even though it parses as a floating-point value.
    QTest::newRow("consideration not a number")
        << QVariantMap {{"batteryLevelConsideration", "nan"}} << QVariantMap()
        << QVariantMap {{"batteryLevelLowerLimit", 0.9}}
        << QStringList {global("batteryLevelConsideration", "nan", "is not a number", "0.9")};
    // The warning names the stored key, batteryLevelConsideration, while readBack checks the lower
    // limit that it sets.
    QTest::newRow("consideration as a word")
        << QVariantMap {{"batteryLevelConsideration", "abc"}} << QVariantMap()
        << QVariantMap {{"batteryLevelLowerLimit", 0.9}}
        << QStringList {global("batteryLevelConsideration", "abc", "is not a number", "0.9")};
    QTest::newRow("negative upper limit")
        << QVariantMap {{"batteryLevelUpperLimit", "-3"}} << QVariantMap()
        << QVariantMap {{"batteryLevelUpperLimit", 1.0}}
        << QStringList {global("batteryLevelUpperLimit", "-3", "is out of range", "1")};
    // "inf" is refused as no number rather than as out of range.
    QTest::newRow("infinite upper limit")
        << QVariantMap {{"batteryLevelUpperLimit", "inf"}} << QVariantMap()
        << QVariantMap {{"batteryLevelUpperLimit", 1.0}}
        << QStringList {global("batteryLevelUpperLimit", "inf", "is not a number", "1")};
    // The pair warning quotes what the file holds, and what it was read as.
    const QString pair = "The battery level limits read from \".*/energy\\.conf\" are refused, "
                         "the lower above the upper: %1 above %2 - using the defaults 0\\.9 and "
                         "1 instead\\.";
    // Both limits are in range on their own, but 0.8 above 0.6 refuses the pair, and both take
    // their defaults.
    QTest::newRow("lower limit above the upper one")
        << QVariantMap {{"batteryLevelConsideration", "0.8"}, {"batteryLevelUpperLimit", "0.6"}}
        << QVariantMap()
        << QVariantMap {{"batteryLevelLowerLimit", 0.9}, {"batteryLevelUpperLimit", 1.0}}
        << QStringList {pair.arg("\"batteryLevelConsideration\" \"0\\.8\"",
                                 "\"batteryLevelUpperLimit\" \"0\\.6\"")};
    // Two warnings: 1.01 reads as its default 0.9, which is still above the upper 0.8, so the pair
    // is refused too and the warning says what the lower was read as.
    QTest::newRow("lower limit out of range, its default above the upper one")
        << QVariantMap {{"batteryLevelConsideration", "1.01"}, {"batteryLevelUpperLimit", "0.8"}}
        << QVariantMap()
        << QVariantMap {{"batteryLevelLowerLimit", 0.9}, {"batteryLevelUpperLimit", 1.0}}
        << QStringList {global("batteryLevelConsideration", "1.01", "is out of range", "0.9"),
                        pair.arg("\"batteryLevelConsideration\" \"1\\.01\" \\(read as 0\\.9\\)",
                                 "\"batteryLevelUpperLimit\" \"0\\.8\"")};
    // An absent consideration reads as 0.9, above the stored upper 0.8, so the pair is refused
    // even though only the upper key was written.
    QTest::newRow("absent lower limit above the upper one")
        << QVariantMap {{"batteryLevelUpperLimit", "0.8"}} << QVariantMap()
        << QVariantMap {{"batteryLevelLowerLimit", 0.9}, {"batteryLevelUpperLimit", 1.0}}
        << QStringList {pair.arg("\"batteryLevelConsideration\" absent \\(read as 0\\.9\\)",
                                 "\"batteryLevelUpperLimit\" \"0\\.8\"")};
    // The phase power limit is unsigned; a negative whole number is out of range and 0 is used.
    QTest::newRow("negative phase power limit")
        << QVariantMap {{"phasePowerConsumptionLimit", "-3"}} << QVariantMap()
        << QVariantMap {{"phasePowerLimit", 0u}}
        << QStringList {global("phasePowerConsumptionLimit", "-3", "is out of range", "0")};
    // One more than a 32-bit signed int holds; it counts as out of range rather than as no whole
    // number.
    QTest::newRow("phase power limit beyond a signed int")
        << QVariantMap {{"phasePowerConsumptionLimit", "2147483648"}} << QVariantMap()
        << QVariantMap {{"phasePowerLimit", 0u}}
        << QStringList {global("phasePowerConsumptionLimit", "2147483648", "is out of range", "0")};
    // A unit after the number makes it no whole number.
    QTest::newRow("phase power limit with a unit")
        << QVariantMap {{"phasePowerConsumptionLimit", "32A"}} << QVariantMap()
        << QVariantMap {{"phasePowerLimit", 0u}}
        << QStringList {global("phasePowerConsumptionLimit", "32A", "is not a whole number", "0")};
    // The limit must be a whole number; 25.5 is refused.
    QTest::newRow("phase power limit with a fraction")
        << QVariantMap {{"phasePowerConsumptionLimit", "25.5"}} << QVariantMap()
        << QVariantMap {{"phasePowerLimit", 0u}}
        << QStringList {global("phasePowerConsumptionLimit", "25.5", "is not a whole number", "0")};
    // An empty text is no whole number either.
    QTest::newRow("empty phase power limit")
        << QVariantMap {{"phasePowerConsumptionLimit", ""}} << QVariantMap()
        << QVariantMap {{"phasePowerLimit", 0u}}
        << QStringList {global("phasePowerConsumptionLimit", "", "is not a whole number", "0")};
    // Values at the edges of their ranges are taken without warning. "16.0" reads as the whole
    // number 16, a tolerance of 0 is allowed, the lower may equal the upper at 0.6, the mode "2"
    // reads as ChargingModeEcoWithTargetTime and the single repeat day "3" reads as the list {3}.
    QTest::newRow("values in range")
        << QVariantMap {{"phasePowerConsumptionLimit", "16.0"},
                        {"acquisitionTolerance", "0"},
                        {"batteryLevelConsideration", "0.6"},
                        {"batteryLevelUpperLimit", "0.6"}}
        << QVariantMap {{"chargingMode", "2"},
                        {"targetPercentage", "100"},
                        {"repeatDays", "3"},
                        {"manualMaxChargingCurrent", "7.5"}}
        << QVariantMap {{"phasePowerLimit", 16u},
                        {"acquisitionTolerance", 0.0},
                        {"batteryLevelLowerLimit", 0.6},
                        {"batteryLevelUpperLimit", 0.6},
                        {"chargingMode", "ChargingModeEcoWithTargetTime"},
                        {"targetPercentage", 100u},
                        {"repeatDays", QVariantList {3}},
                        {"manualMaxChargingCurrent", 7.5}}
        << QStringList();

    // Each charger field's warning names its key below ChargingConfigurations and any charger id.
    const auto field = [](const QString &key, const QString &text, const QString &reason,
                          const QString &fallback) {
        return notUsedWarning("ChargingConfigurations/.*/" + key, text, reason,
                              usingDefault(fallback));
    };
    // 7 names no mode, so the mode falls back to 0, ChargingModeNormal; the target in the same
    // group still reads as 90.
    QTest::newRow("mode number naming no mode")
        << QVariantMap() << QVariantMap {{"chargingMode", "7"}, {"targetPercentage", "90"}}
        << QVariantMap {{"chargingMode", "ChargingModeNormal"}, {"targetPercentage", 90u}}
        << QStringList {field("chargingMode", "7", "is out of range", "0")};
    QTest::newRow("mode as a word")
        << QVariantMap() << QVariantMap {{"chargingMode", "abc"}}
        << QVariantMap {{"chargingMode", "ChargingModeNormal"}}
        << QStringList {field("chargingMode", "abc", "is not a whole number", "0")};
    QTest::newRow("mode with a fraction")
        << QVariantMap() << QVariantMap {{"chargingMode", "1.5"}}
        << QVariantMap {{"chargingMode", "ChargingModeNormal"}}
        << QStringList {field("chargingMode", "1.5", "is not a whole number", "0")};
    // 150 is above 100, so the target falls back to 80; mode 1 reads as ChargingModeEco.
    QTest::newRow("target above 100")
        << QVariantMap() << QVariantMap {{"chargingMode", "1"}, {"targetPercentage", "150"}}
        << QVariantMap {{"chargingMode", "ChargingModeEco"}, {"targetPercentage", 80u}}
        << QStringList {field("targetPercentage", "150", "is out of range", "80")};
    QTest::newRow("target as a word")
        << QVariantMap() << QVariantMap {{"targetPercentage", "abc"}}
        << QVariantMap {{"targetPercentage", 80u}}
        << QStringList {field("targetPercentage", "abc", "is not a whole number", "80")};
    QTest::newRow("target with a fraction")
        << QVariantMap() << QVariantMap {{"targetPercentage", "70.5"}}
        << QVariantMap {{"targetPercentage", 80u}}
        << QStringList {field("targetPercentage", "70.5", "is not a whole number", "80")};
    // The same refusal holds for a fraction stored as a double by this process; the warning quotes
    // it as "70.5".
    QTest::newRow("target set in this process with a fraction")
        << QVariantMap() << QVariantMap {{"targetPercentage", 70.5}}
        << QVariantMap {{"targetPercentage", 80u}}
        << QStringList {field("targetPercentage", "70.5", "is not a whole number", "80")};
    // One bad day drops the whole list: it reads as empty, and the warning's default is empty.
    QTest::newRow("repeat day 8") << QVariantMap()
                                  << QVariantMap {{"repeatDays", QStringList {"1", "8"}}}
                                  << QVariantMap {{"repeatDays", QVariantList()}}
                                  << QStringList {
                                         field("repeatDays", "1, 8", "is out of range", "")};
    // An empty text reads as no repeat days, without warning.
    QTest::newRow("empty repeat days")
        << QVariantMap() << QVariantMap {{"repeatDays", ""}}
        << QVariantMap {{"repeatDays", QVariantList()}} << QStringList();
    // A day name makes the text "not a list of whole numbers".
    QTest::newRow("repeat day as a word")
        << QVariantMap() << QVariantMap {{"repeatDays", QStringList {"1", "Mon"}}}
        << QVariantMap {{"repeatDays", QVariantList()}}
        << QStringList {field("repeatDays", "1, Mon", "is not a list of whole numbers", "")};
    // The daily share falls back to 0 when above 100.
    QTest::newRow("daily spot-market share above 100")
        << QVariantMap() << QVariantMap {{"dailySpotMarketPercentage", "101"}}
        << QVariantMap {{"dailySpotMarketPercentage", 0u}}
        << QStringList {field("dailySpotMarketPercentage", "101", "is out of range", "0")};
    QTest::newRow("daily spot-market share in percent")
        << QVariantMap() << QVariantMap {{"dailySpotMarketPercentage", "20%"}}
        << QVariantMap {{"dailySpotMarketPercentage", 0u}}
        << QStringList {field("dailySpotMarketPercentage", "20%", "is not a whole number", "0")};
    // The discharge floor falls back to its default 30.
    QTest::newRow("discharge floor above 100")
        << QVariantMap() << QVariantMap {{"dischargeFloorPercentage", "101"}}
        << QVariantMap {{"dischargeFloorPercentage", 30u}}
        << QStringList {field("dischargeFloorPercentage", "101", "is out of range", "30")};
    QTest::newRow("discharge floor as a word")
        << QVariantMap() << QVariantMap {{"dischargeFloorPercentage", "abc"}}
        << QVariantMap {{"dischargeFloorPercentage", 30u}}
        << QStringList {field("dischargeFloorPercentage", "abc", "is not a whole number", "30")};
    // The manual current falls back to 6 A.
    QTest::newRow("manual current with a unit")
        << QVariantMap() << QVariantMap {{"manualMaxChargingCurrent", "16A"}}
        << QVariantMap {{"manualMaxChargingCurrent", 6.0}}
        << QStringList {field("manualMaxChargingCurrent", "16A", "is not a number", "6")};
    QTest::newRow("infinite manual current")
        << QVariantMap() << QVariantMap {{"manualMaxChargingCurrent", "inf"}}
        << QVariantMap {{"manualMaxChargingCurrent", 6.0}}
        << QStringList {field("manualMaxChargingCurrent", "inf", "is not a number", "6")};
    // The manual phase count falls back to 3.
    QTest::newRow("manual phase count with a fraction")
        << QVariantMap() << QVariantMap {{"manualDesiredPhaseCount", "1.5"}}
        << QVariantMap {{"manualDesiredPhaseCount", 3u}}
        << QStringList {field("manualDesiredPhaseCount", "1.5", "is not a whole number", "3")};
    // The manual power falls back to 0 W.
    QTest::newRow("manual power as a word")
        << QVariantMap() << QVariantMap {{"manualChargingPower", "full"}}
        << QVariantMap {{"manualChargingPower", 0.0}}
        << QStringList {field("manualChargingPower", "full", "is not a number", "0")};
    QTest::newRow("manual power not a number")
        << QVariantMap() << QVariantMap {{"manualChargingPower", "nan"}}
        << QVariantMap {{"manualChargingPower", 0.0}}
        << QStringList {field("manualChargingPower", "nan", "is not a number", "0")};
    // A whole number beyond what its type holds is out of range, not damaged.
    const QString huge = "99999999999999999999";
    // 20 digits do not fit the limit's type, and count as out of range.
    QTest::newRow("phase power limit beyond its type")
        << QVariantMap {{"phasePowerConsumptionLimit", huge}} << QVariantMap()
        << QVariantMap {{"phasePowerLimit", 0u}}
        << QStringList {global("phasePowerConsumptionLimit", huge, "is out of range", "0")};
    // The target falls back to 80 here as well.
    QTest::newRow("target beyond its type")
        << QVariantMap() << QVariantMap {{"targetPercentage", huge}}
        << QVariantMap {{"targetPercentage", 80u}}
        << QStringList {field("targetPercentage", huge, "is out of range", "80")};
    // A negative number too large for any integer type is still out of range, not damaged.
    QTest::newRow("discharge floor far below zero")
        << QVariantMap() << QVariantMap {{"dischargeFloorPercentage", "-" + huge}}
        << QVariantMap {{"dischargeFloorPercentage", 30u}}
        << QStringList {field("dischargeFloorPercentage", "-" + huge, "is out of range", "30")};

    // An id or a date and time that does not parse reads as absent.
    const auto absent = [](const QString &key, const QString &text, const QString &reason) {
        return notUsedWarning("ChargingConfigurations/.*/" + key, text, reason,
                              "Reading it as absent\\.");
    };
    // The text of the null UUID, which is how an absent assigned car reads back.
    const QString noCar = QUuid().toString();
    // Text that is no UUID at all.
    QTest::newRow("assigned car not an id")
        << QVariantMap() << QVariantMap {{"assignedCarId", "my car"}}
        << QVariantMap {{"assignedCarId", noCar}}
        << QStringList {absent("assignedCarId", "my car", "is not a UUID")};
    // A UUID missing its last group is refused as well and reads as absent.
    QTest::newRow("assigned car cut short")
        << QVariantMap() << QVariantMap {{"assignedCarId", "{6e3f2c1a-0000-4000-8000}"}}
        << QVariantMap {{"assignedCarId", noCar}}
        << QStringList {absent("assignedCarId", "{6e3f2c1a-0000-4000-8000}", "is not a UUID")};
    // An empty id reads as absent without warning.
    QTest::newRow("no assigned car") << QVariantMap() << QVariantMap {{"assignedCarId", ""}}
                                     << QVariantMap {{"assignedCarId", noCar}} << QStringList();
    // Text that is no ISO 8601 date and time reads as no end time.
    QTest::newRow("end time not a date and time")
        << QVariantMap() << QVariantMap {{"endDateTime", "tomorrow 7:00"}}
        << QVariantMap {{"endDateTime", QVariant()}}
        << QStringList {absent("endDateTime", "tomorrow 7:00", "is not an ISO 8601 date and time")};
    // The date is well formed, but February has no 30th.
    QTest::newRow("end time on a day the month lacks")
        << QVariantMap() << QVariantMap {{"endDateTime", "2030-02-30T07:00:00"}}
        << QVariantMap {{"endDateTime", QVariant()}}
        << QStringList {
               absent("endDateTime", "2030-02-30T07:00:00", "is not an ISO 8601 date and time")};
    // A local ISO text without an offset is read in the process's zone; readBack gets the packed
    // end time, which is compared here as seconds since the epoch.
    QTest::newRow("end time in ISO 8601")
        << QVariantMap() << QVariantMap {{"endDateTime", "2030-05-01T07:30:00"}}
        << QVariantMap {{"endDateTime",
                         QDateTime(QDate(2030, 5, 1), QTime(7, 30)).toSecsSinceEpoch()}}
        << QStringList();
}

void TestManagerSettings::storedValuesOutOfRange()
{
    QFETCH(QVariantMap, globals);
    QFETCH(QVariantMap, configuration);
    QFETCH(QVariantMap, expected);
    QFETCH(QStringList, warnings);

    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    // The charger's fields go into its group and the globals into [General], before the manager
    // starts.
    writeSettings(charger->id(), configuration, globals);
    QString mismatch;
    // The warnings of the start must match the row's patterns one to one.
    SmartChargingManager *manager = createManagerWarning(warnings, &mismatch);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // Every name the row expects is read back the way a client or a getter reads it.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QCOMPARE(readBack(manager, charger->id(), it.key()), it.value());
}

void TestManagerSettings::storedDcSocRange_data()
{
    QTest::addColumn<QString>("charger"); // "ac" or "dc"
    QTest::addColumn<QString>("group"); // the present form, or the old one migrated at start
    QTest::addColumn<QVariantMap>("configuration");
    // The discharge floor expected after the start.
    QTest::addColumn<uint>("floor");
    // The target expected after the start.
    QTest::addColumn<uint>("target");
    // Patterns from refused and from notUsedWarning that must match the start's warnings one to
    // one.
    QTest::addColumn<QStringList>("warnings");

    const QString present = "ChargingConfigurations";
    const QString old = "ChargingInfos";
    // The warning names the group, the file and what both keys hold.
    const QString refused = "The DC charger's discharge floor read from \"%1/\\{.*\\}\" of "
                            "\".*/energy\\.conf\" is not below its target: "
                            "\"dischargeFloorPercentage\" %2 against \"targetPercentage\" %3 - "
                            "using the defaults 30 and 80 instead\\.";
    // 90 above 70 refuses the pair, and both take the defaults 30 and 80.
    QTest::newRow("dc floor above the target")
        << "dc" << present
        << QVariantMap {{"dischargeFloorPercentage", "90"}, {"targetPercentage", "70"}} << 30u
        << 80u << QStringList {refused.arg(present, "\"90\"", "\"70\"")};
    // Equal values are refused too: the floor must lie below the target.
    QTest::newRow("dc floor at the target")
        << "dc" << present
        << QVariantMap {{"dischargeFloorPercentage", "70"}, {"targetPercentage", "70"}} << 30u
        << 80u << QStringList {refused.arg(present, "\"70\"", "\"70\"")};
    // Two warnings: "abc" reads as the default 80, and 90 is still not below it, so the pair is
    // refused as well.
    QTest::newRow("dc floor above a target read as its default")
        << "dc" << present
        << QVariantMap {{"dischargeFloorPercentage", "90"}, {"targetPercentage", "abc"}} << 30u
        << 80u
        << QStringList {"The stored value \"abc\" of .*targetPercentage\" .* is not a whole number",
                        refused.arg(present, "\"90\"", "\"abc\" \\(read as 80\\)")};
    // An absent target reads as 0, the value of an absent key, so a floor of 20 is not below it.
    QTest::newRow("dc without a target")
        << "dc" << present << QVariantMap {{"dischargeFloorPercentage", "20"}} << 30u << 80u
        << QStringList {refused.arg(present, "\"20\"", "absent \\(read as 0\\)")};
    // The old form has no floor, so a migrated configuration gets 30, and the stored target 20
    // lies below that.
    QTest::newRow("dc migrated with a target below the new floor")
        << "dc" << old << QVariantMap {{"targetPercentage", "20"}} << 30u << 80u
        << QStringList {refused.arg(old, "absent \\(read as 30\\)", "\"20\"")};
    // 20 below 60 stands as stored, without warning.
    QTest::newRow("dc floor below the target")
        << "dc" << present
        << QVariantMap {{"dischargeFloorPercentage", "20"}, {"targetPercentage", "60"}} << 20u
        << 60u << QStringList();
    // An AC charger's floor may lie above its target.
    QTest::newRow("ac floor above the target")
        << "ac" << present
        << QVariantMap {{"dischargeFloorPercentage", "90"}, {"targetPercentage", "70"}} << 90u
        << 70u << QStringList();
}

void TestManagerSettings::storedDcSocRange()
{
    QFETCH(QString, charger);
    QFETCH(QString, group);
    QFETCH(QVariantMap, configuration);
    QFETCH(uint, floor);
    QFETCH(uint, target);
    QFETCH(QStringList, warnings);

    // The row's charger kind picks the thing class.
    Thing *thing
        = addThing(charger == "dc" ? dcChargerThingClassId : chargerThingClassId, "Charger", 1);
    QVERIFY(thing);
    {
        // Writes the texts as they stand into the row's group, in either the present or the old
        // layout, and closes the settings before the manager starts.
        EnergySettings settings;
        settings.beginGroup(group + '/' + thing->id().toString());
        for (auto it = configuration.constBegin(); it != configuration.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
    }
    QString mismatch;
    SmartChargingManager *manager = createManagerWarning(warnings, &mismatch);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // What is read is what a client may set.
    const ChargingConfiguration loaded = manager->chargingConfiguration(thing->id());
    QCOMPARE(loaded.dischargeFloorPercentage(), floor);
    QCOMPARE(loaded.targetPercentage(), target);
    // Whatever the start read passes the checks that a client's set goes through, so no refused
    // pair survives a start.
    QCOMPARE(manager->setChargingConfiguration(loaded), EnergyManager::EnergyErrorNoError);
}

void TestManagerSettings::storedFlags_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("warned");

    // True and false as Qt writes them, or 1 and 0. Any other text reads as
    // the flag's default, false, with a warning.
    const QList<std::tuple<QString, bool, bool>> texts {
        {"true", true, false}, {"1", true, false},   {"false", false, false}, {"0", false, false},
        {"no", false, true},   {"off", false, true}, {"abc", false, true},    {"", false, true},
        {"yes", false, true},  {"TRUE", false, true}};
    // Three keys, each with ten texts, make 30 rows, named after the key and the text.
    for (const QString key : {"lockOnUnplug", "stopOnTargetPercentage", "manualChargingEnabled"}) {
        for (const auto &[text, expected, warned] : texts) {
            // An empty text would give a row name ending in a space, so it is named "empty".
            const QString name = key + ' ' + (text.isEmpty() ? "empty" : text);
            QTest::newRow(qPrintable(name)) << key << text << expected << warned;
        }
    }
}

void TestManagerSettings::storedFlags()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QFETCH(bool, warned);

    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    // The text is stored as a string, so the manager's reading, not QVariant's conversion, decides
    // how it reads.
    writeSettings(charger->id(), {{key, text}});
    // The warning that any text other than true, false, 1 or 0 must produce, with the default
    // false.
    const QString warning = notUsedWarning("ChargingConfigurations/.*/" + key, text,
                                           "is neither true nor false", usingDefault("false"));
    QString mismatch;
    // A text that reads cleanly must produce no warning about energy.conf.
    SmartChargingManager *manager
        = createManagerWarning(warned ? QStringList {warning} : QStringList(), &mismatch);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    const ChargingConfiguration configuration = manager->chargingConfiguration(charger->id());
    // The three flags by the key names of the table.
    const QVariantMap flags {{"lockOnUnplug", configuration.lockOnUnplug()},
                             {"stopOnTargetPercentage", configuration.stopOnTargetPercentage()},
                             {"manualChargingEnabled", configuration.manualChargingEnabled()}};
    QCOMPARE(flags.value(key).toBool(), expected);
}

void TestManagerSettings::storedManualValues_data()
{
    // Picks which charger's declared range applies.
    QTest::addColumn<QString>("charger"); // "ac" or "dc"
    QTest::addColumn<QString>("key");
    // What the file holds under the key.
    QTest::addColumn<QString>("text");
    // What readBack must return for the key.
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("fallback"); // as the warning names it; empty for no warning

    // As a user's action is checked: the AC charger declares 6 to 32 A and
    // the phase counts 1 and 3; the DC charger declares no range for its
    // power, and reports a maximum of 11 kW each way, which does not bound
    // what is remembered.
    const QString current = "manualMaxChargingCurrent";
    // -16 lies below the declared 6 A and falls back to 6.
    QTest::newRow("current below the range") << "ac" << current << "-16" << QVariant(6.0) << "6";
    // 1e308 is a valid number but far above 32 A.
    QTest::newRow("current far beyond the range")
        << "ac" << current << "1e308" << QVariant(6.0) << "6";
    // 32.5 is just above the range; the check is strict.
    QTest::newRow("current just above the range")
        << "ac" << current << "32.5" << QVariant(6.0) << "6";
    // The top of the range, 32 A, is taken as stored.
    QTest::newRow("current at the top of the range")
        << "ac" << current << "32" << QVariant(32.0) << "";
    const QString phaseCount = "manualDesiredPhaseCount";
    // Only 1 and 3 are declared phase counts; any other number, such as 16, 2 or 0, falls back to
    // 3.
    QTest::newRow("phase count 16") << "ac" << phaseCount << "16" << QVariant(3u) << "3";
    QTest::newRow("phase count 2") << "ac" << phaseCount << "2" << QVariant(3u) << "3";
    QTest::newRow("phase count 0") << "ac" << phaseCount << "0" << QVariant(3u) << "3";
    QTest::newRow("phase count 1") << "ac" << phaseCount << "1" << QVariant(1u) << "";
    const QString power = "manualChargingPower";
    // A DC power above the charger's reported 11 kW is kept.
    QTest::newRow("power above the reported maximum")
        << "dc" << power << "20000" << QVariant(20000.0) << "";
    // Discharging is a negative power; -20000 W is kept too.
    QTest::newRow("discharging power beyond the reported maximum")
        << "dc" << power << "-20000" << QVariant(-20000.0) << "";
    QTest::newRow("discharging power") << "dc" << power << "-3000" << QVariant(-3000.0) << "";
}

void TestManagerSettings::storedManualValues()
{
    QFETCH(QString, charger);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    QFETCH(QString, fallback);

    Thing *thing
        = addThing(charger == "dc" ? dcChargerThingClassId : chargerThingClassId, "Charger", 1);
    QVERIFY(thing);
    // A target, so that the DC charger's discharge floor lies below it.
    writeSettings(thing->id(), {{key, text}, {"targetPercentage", "80"}});
    // Every fallback in this table is a range refusal.
    const QString warning = notUsedWarning("ChargingConfigurations/.*/" + key, text,
                                           "is out of range", usingDefault(fallback));
    QString mismatch;
    // Rows without a fallback expect no warning at all.
    SmartChargingManager *manager = createManagerWarning(
        fallback.isEmpty() ? QStringList() : QStringList {warning}, &mismatch);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // readBack takes the manual values directly from the configuration.
    QCOMPARE(readBack(manager, thing->id(), key), expected);
}

void TestManagerSettings::manualPowerFromUserActions_data()
{
    QTest::addColumn<double>("power");

    // The DC charger declares no range for its power; it reports a maximum
    // of 11 kW each way, which may change while it runs.
    QTest::newRow("above the reported maximum") << 20000.0;
    // A discharge of 20 kW, beyond the reported 11 kW the other way.
    QTest::newRow("discharging beyond the reported maximum") << -20000.0;
}

// A power that the charger took is remembered as the user set it.
void TestManagerSettings::manualPowerFromUserActions()
{
    QFETCH(double, power);

    // A DC charger, whose manual power is the value being set.
    Thing *charger = addThing(dcChargerThingClassId, "DC charger", 1);
    QVERIFY(charger);
    SmartChargingManager *manager = createManager();
    // Created after the manager, so only warnings raised by the user action are collected.
    WarningCollector collector;
    // A user's action on the thing, as the base delivers it to the manager.
    executeUserAction(charger, "chargingPower", power);
    const QString key
        = "ChargingConfigurations/" + charger->id().toString() + "/manualChargingPower";
    // Stored as the user set it, not reduced to the reported maximum.
    QCOMPARE(storedValue(key).toDouble(), power);
    QCOMPARE(manager->chargingConfiguration(charger->id()).manualChargingPower(), power);
    // The whole list is compared, so any warning, about energy.conf or not, fails the test.
    QCOMPARE(collector.warnings(), QStringList());
}

// A DC charger reports a default maximum power until it is read at start; the
// power its user set above that default stays what the user set.
void TestManagerSettings::manualPowerKeptAtRestart()
{
    Thing *charger = addThing(dcChargerThingClassId, "DC charger", 1);
    QVERIFY(charger);
    // At this start the charger reports 22 kW, so the user's 20 kW lies within it.
    setStates(1, "connected=true&pluggedIn=true&maxChargingPower=22000");
    createManager();
    // Switches the charger on before the power is set.
    executeUserAction(charger, "power", true);
    executeUserAction(charger, "chargingPower", 20000.0);
    const QString key
        = "ChargingConfigurations/" + charger->id().toString() + "/manualChargingPower";
    QCOMPARE(storedValue(key).toDouble(), 20000.0);
    // The file's bytes after the user's actions, compared with the file after the restart.
    const QByteArray stored = fileContent(energySettingsPath());
    QVERIFY(stored.contains("manualChargingPower=20000"));

    // The charger now reports a maximum of 11 kW, below the stored 20 kW.
    setStates(1, "maxChargingPower=11000");
    QString mismatch;
    // Reading the stored 20 kW above the new maximum must not warn.
    SmartChargingManager *manager = createManagerWarning(QStringList(), &mismatch);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(readBack(manager, charger->id(), "manualChargingPower"), QVariant(20000.0));
    // The start leaves the file byte for byte as it was.
    QCOMPARE(fileContent(energySettingsPath()), stored);

    // Back in normal mode the charger gets what it reports it can take; the
    // file keeps what the user set.
    ChargingConfiguration configuration(charger->id());
    // Eco first, so that the following switch to normal mode is a change.
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEco);
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    configuration.setChargingMode(ChargingConfiguration::ChargingModeNormal);
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    // Normal mode gives the charger the 11 kW it reports, not the stored 20 kW.
    QCOMPARE(lastActionValue(1, "chargingPower").toDouble(), 11000.0);
    QCOMPARE(lastActionValue(1, "power").toBool(), true);
    // The file still holds what the user set.
    QCOMPARE(storedValue(key).toDouble(), 20000.0);
}

void TestManagerSettings::absentManualValues_data()
{
    // The group that the configuration is written under.
    QTest::addColumn<QString>("group");

    QTest::newRow("a configuration of an older version") << "ChargingConfigurations";
    QTest::newRow("a configuration migrated from the old form") << "ChargingInfos";
}

// A group without the manual values reads them as a new configuration's, so
// that what the system writes back reads with no warning at the next start.
void TestManagerSettings::absentManualValues()
{
    QFETCH(QString, group);

    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    {
        // Only the mode and the target; none of the manual keys is written.
        EnergySettings settings;
        settings.beginGroup(group + "/" + charger->id().toString());
        settings.setValue("chargingMode", 0);
        settings.setValue("targetPercentage", 80u);
    }
    // The second start reads what the first start's write left behind, so both the old group and
    // the rewritten one must read without warnings.
    for (int start = 1; start <= 2; ++start) {
        QString mismatch;
        SmartChargingManager *manager = createManagerWarning(QStringList(), &mismatch);
        // The message names the start that failed.
        QVERIFY2(mismatch.isEmpty(), qPrintable(QString("start %1: %2").arg(start).arg(mismatch)));
        // A new configuration's manual values: off, 6 A, 3 phases, 0 W.
        ChargingConfiguration configuration = manager->chargingConfiguration(charger->id());
        QCOMPARE(configuration.manualChargingEnabled(), false);
        QCOMPARE(configuration.manualMaxChargingCurrent(), 6.0);
        QCOMPARE(configuration.manualDesiredPhaseCount(), 3u);
        QCOMPARE(configuration.manualChargingPower(), 0.0);
        // The next write stores the whole configuration.
        configuration.setTargetPercentage(80u + start);
        QCOMPARE(manager->setChargingConfiguration(configuration),
                 EnergyManager::EnergyErrorNoError);
    }
}

void TestManagerSettings::staleGroupsRemovedInOneWrite_data()
{
    QTest::addColumn<QString>("group");
    // The row also writes the old global lockOnUnplug key.
    QTest::addColumn<bool>("lockOnUnplug"); // the old global key

    QTest::newRow("configurations") << "ChargingConfigurations" << false;
    QTest::newRow("the old form, with the old lock on unplug") << "ChargingInfos" << true;
}

// Each write replaces the whole file: 200 groups of chargers that are gone are
// removed with one, as is the old form.
void TestManagerSettings::staleGroupsRemovedInOneWrite()
{
    QFETCH(QString, group);
    QFETCH(bool, lockOnUnplug);

    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    // Enough groups that rewriting the file once per group would show up in the count.
    constexpr int staleGroups = 200;
    {
        // The charger's own group and 200 groups of ids that no thing has, written in one opening.
        EnergySettings settings;
        // The old form carries lockOnUnplug as a global key, which the migration moves into the
        // charger's group.
        if (lockOnUnplug)
            settings.setValue("lockOnUnplug", true);
        settings.beginGroup(group);
        settings.setValue(charger->id().toString() + "/chargingMode", 1);
        settings.setValue(charger->id().toString() + "/targetPercentage", 70u);
        for (int index = 0; index < staleGroups; ++index)
            settings.setValue(staleChargerId(index) + "/chargingMode", 1);
    }

    // Created before the manager so that it sees every replacement made at start.
    const FileReplacementCounter counter(energySettingsPath());
    WarningCollector collector;
    SmartChargingManager *manager = createManager();
    // Exactly one rename onto energy.conf during the start; -1 would mean the kernel dropped
    // reports.
    QCOMPARE(counter.replacements(), 1);
    // One warning for each charger that is gone.
    QCOMPARE(collector.warnings().filter("not found in system").count(), staleGroups);

    QCOMPARE(manager->chargingConfiguration(charger->id()).targetPercentage(), 70u);
    // In the old-form row the global flag arrives in the charger's configuration; otherwise it
    // stays false.
    QCOMPARE(manager->chargingConfiguration(charger->id()).lockOnUnplug(), lockOnUnplug);
    EnergySettings settings;
    // The old form and the stale groups are gone, and only the new group remains.
    QCOMPARE(settings.childGroups(), QStringList {"ChargingConfigurations"});
    QVERIFY(!settings.contains("lockOnUnplug"));
    settings.beginGroup("ChargingConfigurations");
    QCOMPARE(settings.childGroups(), QStringList {charger->id().toString()});
    // The kept charger's target survived the rewrite.
    QCOMPARE(settings.value(charger->id().toString() + "/targetPercentage").toUInt(), 70u);
}

void TestManagerSettings::storedManualSoC_data()
{
    // What the file holds for the car's level.
    QTest::addColumn<QString>("text");
    // The level that the plug-in must send to the car.
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("reason"); // empty for no warning

    // Whole numbers from 0 to 100 are taken as stored; anything else falls back to 20.
    QTest::newRow("35") << "35" << 35 << "";
    QTest::newRow("0") << "0" << 0 << "";
    QTest::newRow("100") << "100" << 100 << "";
    QTest::newRow("a word") << "abc" << 20 << "is not a whole number";
    QTest::newRow("in percent") << "50%" << 20 << "is not a whole number";
    QTest::newRow("with a fraction") << "50.5" << 20 << "is not a whole number";
    QTest::newRow("empty") << "" << 20 << "is not a whole number";
    QTest::newRow("above 100") << "150" << 20 << "is out of range";
    QTest::newRow("negative") << "-20" << 20 << "is out of range";
    // Too large for its type; this counts as out of range.
    QTest::newRow("beyond its type") << "99999999999999999999" << 20 << "is out of range";
}

void TestManagerSettings::storedManualSoC()
{
    QFETCH(QString, text);
    QFETCH(int, level);
    QFETCH(QString, reason);

    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    Thing *car = addThing(carThingClassId, "Car", 2);
    QVERIFY(charger && car);
    // Connected but not plugged in, so the first plug-in below is a change of state.
    setStates(1, "connected=true&pluggedIn=false");
    SmartChargingManager *manager = createManager();
    ChargingConfiguration configuration(charger->id());
    configuration.setAssignedCarId(car->id());
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEco);
    // Eco with an assigned car makes a plug-in start a session; normal mode would defer it.
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    {
        // Written as text after the manager started; the level is read at each plug-in, not at the
        // start.
        EnergySettings settings;
        settings.setValue("ManualSoCs/" + car->id().toString(), text);
    }
    // The car's key under ManualSoCs, with the default level 20.
    const QString warning = notUsedWarning("ManualSoCs/.*", text, reason, usingDefault("20"));

    // Every plug-in starts a session from the stored level; a damaged one is
    // warned at the first.
    for (int plugIn = 1; plugIn <= 2; ++plugIn) {
        // A new collector for each plug-in, so each pass sees only its own warnings.
        WarningCollector collector;
        // The plug-in sends the car its battery level; the car is mock 2.
        setStates(1, "pluggedIn=true");
        QCOMPARE(lastActionValue(2, "batteryLevel").toInt(), level);
        // The warning is expected only at the first plug-in; the second must not repeat it.
        const QString mismatch = warningMismatch(
            collector.warnings(),
            plugIn == 1 && !reason.isEmpty() ? QStringList {warning} : QStringList());
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // Unplugging lets the next pass plug in again.
        setStates(1, "pluggedIn=false");
    }
}

void TestManagerSettings::damagedValueWarnedOnce()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    // Plugged in and switched off, so that switching on and off below read the stored current.
    setStates(1, "connected=true&pluggedIn=true&power=false");
    // "16A" is no number, so reading it warns once.
    writeSettings(charger->id(), {{"manualMaxChargingCurrent", "16A"}});
    const QStringList warning {
        notUsedWarning(".*/manualMaxChargingCurrent", "16A", "is not a number", usingDefault("6"))};
    QString mismatch;
    // The first warning comes at start.
    createManagerWarning(warning, &mismatch);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // Switching the charger on reads the stored current again, from the file
    // as it was at start.
    {
        // The file has not changed since the start, so switching on reads the value again without
        // warning.
        WarningCollector collector;
        executeUserAction(charger, "power", true);
        mismatch = warningMismatch(collector.warnings(), QStringList());
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // A file written since is looked at anew.
    writeSettings(charger->id(), {{"manualMaxChargingCurrent", "16A"}});
    WarningCollector collector;
    // Switching off reads the value again, and the rewritten file warns once more.
    executeUserAction(charger, "power", false);
    // Exactly the one warning is expected at this read.
    mismatch = warningMismatch(collector.warnings(), warning);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestManagerSettings::unstorableWrite_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("fileSizeLimit"); // -1: a directory in the file's place
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("linked"); // energy.conf a symbolic link to the file

    // What a directory in the file's place produces; qt_error_string gives the system's text for
    // EISDIR, as the manager's message includes it.
    const QString directory = "Not storing settings in \".*/energy.conf\" as it could not be read: "
                              "reading \".*/energy.conf\" failed: "
        + qt_error_string(EISDIR);
    // -1 puts a directory where the file should be, and the four settings reach the file through
    // different setters.
    QTest::newRow("phase power limit") << "phasePowerLimit" << -1 << directory << false;
    QTest::newRow("acquisition tolerance") << "acquisitionTolerance" << -1 << directory << false;
    QTest::newRow("battery level limits") << "batteryLevelUpperLimit" << -1 << directory << false;
    QTest::newRow("charging configuration") << "targetPercentage" << -1 << directory << false;
    // Qt 5.15 writes a small file at once when it commits, and replaces the
    // file with what reached the disk.
    const QString cut = "Cannot store settings in \".*/energy.conf\" : the copy written beside it "
                        "does not hold what was written to it, as when the disk is full\\. The "
                        "file is left as it is; the change holds only until the next start\\.";
    // A limit of 4096 or 1024 bytes cuts the 7.5 KB copy short, and the check of the copy refuses
    // to let it replace the file.
    QTest::newRow("phase power limit, 4 KB stored") << "phasePowerLimit" << 4096 << cut << false;
    QTest::newRow("charging configuration, 4 KB stored")
        << "targetPercentage" << 4096 << cut << false;
    QTest::newRow("phase power limit, 1 KB stored") << "phasePowerLimit" << 1024 << cut << false;
    // With energy.conf a symbolic link, the write must target the file it points to and leave the
    // link in place.
    QTest::newRow("phase power limit, 4 KB stored through a symbolic link")
        << "phasePowerLimit" << 4096 << cut << true;
}

void TestManagerSettings::unstorableWrite()
{
    QFETCH(QString, setting);
    QFETCH(int, fileSizeLimit);
    QFETCH(QString, warning);
    QFETCH(bool, linked);

    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    // path is where the manager looks; file is where the bytes really live, which differs in the
    // linked row.
    const QString path = energySettingsPath();
    QString file = path;
    QByteArray stored;
    if (fileSizeLimit >= 0) {
        // Every kind of value the manager stores, and the levels of many cars:
        // 7.5 KB in all.
        writeSettings(charger->id(),
                      {{"targetPercentage", 90u},
                       {"endDateTime", QDateTime(QDate(2024, 3, 5), QTime(7, 0))},
                       {"repeatDays", QVariantList {1, 5}},
                       {"locale", QLocale(QLocale::German, QLocale::Austria)}},
                      {{"phasePowerConsumptionLimit", 25u}, {"acquisitionTolerance", 0.4}});
        // 150 cars each get a level, growing the file past the limits used below.
        EnergySettings settings;
        settings.beginGroup("ManualSoCs");
        for (int car = 0; car < 150; ++car)
            settings.setValue(QUuid(car, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0).toString(), car % 100);
        // sync() writes to disk before the bytes are read back.
        settings.sync();
        stored = fileContent(path);
        // More than 7000 bytes, so both the 4096 and the 1024 limits are too small for the copy.
        QVERIFY(stored.size() > 7000);
    }
    // The folder that holds the real file in the linked row.
    const QString targetFolder = QFileInfo(path).absolutePath() + "/linked";
    // Runs in every row and on early return; removing a folder that does not exist does nothing.
    const auto removeTarget
        = qScopeGuard([&targetFolder]() { QDir(targetFolder).removeRecursively(); });
    // The file moves into the linked folder, and a symbolic link at the old path points to it.
    if (linked) {
        file = targetFolder + "/energy.conf";
        QVERIFY(QDir().mkpath(targetFolder));
        QVERIFY(QFile::rename(path, file));
        QVERIFY(QFile::link(file, path));
    }
    // The manager starts before the directory exists, so its start reads normally; in the
    // directory rows no file was written, so it starts from the defaults.
    SmartChargingManager *manager = createManager();
    // A directory now sits where the manager writes.
    if (fileSizeLimit < 0)
        QVERIFY(QDir().mkpath(path));

    // The row's warning must come from the setter below.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // No limit in the directory rows, so only the directory stops the write.
    const FileSizeLimit limit(fileSizeLimit < 0 ? RLIM_INFINITY : rlim_t(fileSizeLimit));
    QVariant expected;
    // The expected values carry the getter's type: uint for the limit, double for the tolerance
    // and the upper limit.
    if (setting == "phasePowerLimit") {
        manager->setPhasePowerLimit(16);
        expected = 16u;
    } else if (setting == "acquisitionTolerance") {
        manager->setAcquisitionTolerance(0.3);
        expected = 0.3;
    } else if (setting == "batteryLevelUpperLimit") {
        // Only the upper limit is read back, through readBack's batteryLevelUpperLimit.
        manager->setBatteryLevelLimits(0.5, 0.8);
        expected = 0.8;
    } else {
        ChargingConfiguration configuration(charger->id());
        configuration.setTargetPercentage(70);
        QCOMPARE(manager->setChargingConfiguration(configuration),
                 EnergyManager::EnergyErrorNoError);
        expected = 70u;
    }

    // The change holds in the running manager; the file as it was, with every
    // key, on disk.
    QCOMPARE(readBack(manager, charger->id(), setting), expected);
    if (fileSizeLimit < 0)
        QVERIFY(QFileInfo(path).isDir());
    else
        QCOMPARE(fileContent(file), stored);
    // The link is neither replaced by a file nor removed.
    QCOMPARE(QFileInfo(path).isSymLink(), linked);
    // No copy, lock or save file stays beside the link or beside the real file.
    QCOMPARE(filesBeside(path), QStringList());
    QCOMPARE(filesBeside(file), QStringList());
}

void TestManagerSettings::unreadableSettingsAtStart()
{
    // As root every file is readable; a directory in its place is not.
    QVERIFY(QDir().mkpath(energySettingsPath()));
    // At start the unreadable file's values are not used, and the manager warns.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("The stored settings in \".*/energy.conf\" are not "
                                            "used, since it cannot be read"));
    // With nothing read, the manager starts from the defaults.
    SmartChargingManager *manager = createManager();
    // 0.5 is the tolerance's default.
    QCOMPARE(manager->acquisitionTolerance(), 0.5);

    // A later write refuses as well, because the file it would replace could not be read.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Not storing settings in \".*/energy.conf\" as it "
                                            "could not be read.*The file is left as it is."));
    manager->setAcquisitionTolerance(0.3);
    QCOMPARE(manager->acquisitionTolerance(), 0.3);
    // The directory is not replaced.
    QVERIFY(QFileInfo(energySettingsPath()).isDir());
}

void TestManagerSettings::malformedSettingsKept_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<bool>("earlierCopy"); // a copy of an earlier malformed file exists
    QTest::addColumn<QString>("detail"); // of the warning, a pattern

    // 4096 random bytes from the fixed seed 24, the same in every run; fillRange fills 1024
    // unsigned 32-bit words.
    QByteArray randomBytes(4096, 0);
    QRandomGenerator(24).fillRange(reinterpret_cast<quint32 *>(randomBytes.data()),
                                   randomBytes.size() / int(sizeof(quint32)));
    // A line holding only a double quote.
    QTest::newRow("a line of a double quote") << QByteArray("\"\n") << false << QString();
    QTest::newRow("4 KB of random bytes") << randomBytes + '\n' << false << QString();
    // An earlier copy already holds the first name, so this row's copy must take the second name.
    QTest::newRow("beside an earlier copy") << QByteArray("\"\n") << true << QString();
    // QSettings reads the lines after it, up to the next double quote, into
    // that value and reports no error.
    const QString takesIn = "On line %1 it reads the value of \"%2\" together with the lines "
                            "after it: a double quote is not closed on that line, or a backslash "
                            "ends it\\.";
    QTest::newRow("an unclosed quote before a group")
        << QByteArray("[SpotMarket]\nproviderId=\"{5196b3cc-b2ee-46d6-b63a-7af2cf70ba67}\n"
                      "enabled=true\n[General]\n")
        << false << takesIn.arg(4).arg("SpotMarket/providerId");
    QTest::newRow("an unclosed quote before keys")
        << QByteArray("locale=\"de_AT\n") << false << takesIn.arg(3).arg("locale");
    // A backslash before the line's end, here "\r\n", continues the value onto the next lines.
    QTest::newRow("a backslash at a line's end")
        << QByteArray("folder = C:\\\r\n") << false << takesIn.arg(3).arg("folder");
}

// QSettings reads a malformed file up to the damage and would write back only
// that: the file as it was stays beside it, under a name no later write takes.
void TestManagerSettings::malformedSettingsKept()
{
    QFETCH(QByteArray, damage);
    QFETCH(bool, earlierCopy);
    QFETCH(QString, detail);

    const QString path = energySettingsPath();
    // The copy names in the order they are taken: .malformed, then .malformed-2, then
    // .malformed-3.
    const QStringList copies {path + ".malformed", path + ".malformed-2", path + ".malformed-3"};
    // Removes every copy name, also when a check fails early.
    const auto removeCopies = qScopeGuard([&copies]() {
        for (const QString &copy : copies)
            QFile::remove(copy);
    });
    // The damage lies between the tolerance and the two battery keys, so what comes after it may
    // read as absent.
    const QByteArray original = "[General]\nacquisitionTolerance=0.3\n" + damage
        + "batteryLevelConsideration=0.7\nbatteryLevelUpperLimit=0.95\n";
    QVERIFY(writeFile(path, original));
    // Takes the first name before the manager starts.
    if (earlierCopy)
        QVERIFY(writeFile(copies.at(0), "an earlier copy"));
    const QString copy = copies.at(earlierCopy ? 1 : 0);

    // At start the manager warns that QSettings finds the file malformed, followed by the row's
    // detail, if any.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("QSettings finds \"" + QRegularExpression::escape(path)
                                            + "\" malformed.* may read as absent\\. " + detail));
    SmartChargingManager *manager = createManager();
    // The key before the damage still reads.
    QCOMPARE(manager->acquisitionTolerance(), 0.3);

    // The first write keeps the malformed file under the first free copy name and warns with both
    // paths.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("Kept the malformed \"" + QRegularExpression::escape(path)
                           + "\" as it was in \"" + QRegularExpression::escape(copy) + "\""));
    // This write both keeps the copy and stores the new value.
    manager->setAcquisitionTolerance(0.25);
    // The copy is the file byte for byte as it was before the write.
    QCOMPARE(fileContent(copy), original);
    QCOMPARE(storedValue("acquisitionTolerance").toDouble(), 0.25);

    // The manager goes on, and the next write keeps the copies as they are.
    manager->setPhasePowerLimit(16);
    // The next write takes place without another copy.
    QCOMPARE(manager->phasePowerLimit(), 16u);
    QCOMPARE(storedValue("phasePowerConsumptionLimit").toUInt(), 16u);
    QCOMPARE(fileContent(copy), original);
    if (earlierCopy)
        QCOMPARE(fileContent(copies.at(0)), QByteArray("an earlier copy"));
    // No further copy name was taken.
    QVERIFY(!QFile::exists(copies.at(earlierCopy ? 2 : 1)));
}

void TestManagerSettings::writeAfterUnstoredChange_data()
{
    // True runs the event loop after each unstored change.
    QTest::addColumn<bool>("eventLoopRuns");

    QTest::newRow("one write after the other") << false;
    // As in the core, where Qt's request to store a change later is handled.
    QTest::newRow("the event loop runs in between") << true;
}

// Qt keeps a change that it could not store and tries it again at every later
// write, with that write's change, for as long as nothing can be stored.
void TestManagerSettings::writeAfterUnstoredChange()
{
    QFETCH(bool, eventLoopRuns);

    const QString path = energySettingsPath();
    // A file that the manager reads at start.
    const QByteArray stored = "[General]\nphasePowerConsumptionLimit=25\n";
    QVERIFY(writeFile(path, stored));
    SmartChargingManager *manager = createManager();
    // The first change cannot be stored, and Qt keeps it.
    setPhasePowerLimitUnstored(manager);
    // Lets Qt handle its request to store the kept change later.
    if (eventLoopRuns)
        QCoreApplication::processEvents();
    // The failed write leaves nothing beside the file.
    QCOMPARE(filesBeside(path), QStringList());
    {
        // Still no room, so the second write fails too; it now fails while writing the new file,
        // which gives EFBIG in the warning.
        const FileSizeLimit nothing(0);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(
                "Cannot store settings in \".*/energy.conf\" : writing a new file in "
                "the folder \".*\" failed: "
                + qt_error_string(EFBIG)
                + "\\. The file is left as it is; the change holds only until the "
                  "next start\\."));
        manager->setAcquisitionTolerance(0.3);
        // The file on disk is still as written at the start.
        QCOMPARE(fileContent(path), stored);
    }
    if (eventLoopRuns)
        QCoreApplication::processEvents();
    // The running manager holds the second change.
    QCOMPARE(manager->acquisitionTolerance(), 0.3);
    // Once it can, Qt stores both changes it kept.
    QCOMPARE(storedValue("phasePowerConsumptionLimit").toUInt(), 16u);
    // The tolerance stored on the first write that succeeds.
    QCOMPARE(storedValue("acquisitionTolerance").toDouble(), 0.3);
    // The successful write leaves nothing beside the file.
    QCOMPARE(filesBeside(path), QStringList());
}

// Qt keeps a change it could not store and stores it when the file is next
// opened; on a nearly full disk that write is checked as any other.
void TestManagerSettings::keptChangeStoredAtNextOpen()
{
    const QString path = energySettingsPath();
    // 800 cars push the file beyond 6000 bytes, so the 4 KB limit below cuts the copy short.
    QByteArray stored = "[General]\nphasePowerConsumptionLimit=25\n\n[ManualSoCs]\n";
    for (int car = 0; car < 800; ++car)
        stored += "car" + QByteArray::number(car) + '=' + QByteArray::number(car % 100) + '\n';
    QVERIFY(stored.size() > 6000);
    QVERIFY(writeFile(path, stored));
    SmartChargingManager *manager = createManager();
    // The change is kept in memory, and the file is unchanged.
    setPhasePowerLimitUnstored(manager);
    {
        // Enough room for the lock but not for the whole copy.
        const FileSizeLimit some(4096);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("Cannot store settings in \".*/energy.conf\" : the copy written "
                               "beside it does not hold what was written to it, as when the disk "
                               "is full\\. The file is left as it is; the change holds only until "
                               "the next start\\."));
        // Merely opening the settings makes Qt try the kept change, and the check of the copy
        // refuses it.
        const EnergySettings opened;
    }
    // The file is still as written at the start.
    QCOMPARE(fileContent(path), stored);
    // The manager keeps the change in memory.
    QCOMPARE(manager->phasePowerLimit(), 16u);
    QCOMPARE(filesBeside(path), QStringList());
}

void TestManagerSettings::handWrittenFileLeftAsItIs_data()
{
    QTest::addColumn<QByteArray>("providerId"); // as the file holds it

    // Copied from a file that Qt wrote.
    QTest::newRow("provider id as Qt writes it") << QByteArray(
        R"x(@Variant(\0\0\0\x7f\0\0\0\x6QUuid\0\f\xa6\xad\x88\xe2\x43\x43\x8d\xa0\xf8\x98l\xec\xf6\x18\x34))x");
    // The provider id in three spellings that all read as the same UUID, as the check after the
    // start shows.
    QTest::newRow("provider id in braces") << QByteArray("{0ca6ad88-e243-438d-a0f8-986cecf61834}");
    QTest::newRow("provider id without braces")
        << QByteArray("0ca6ad88-e243-438d-a0f8-986cecf61834");
}

// A write of what the file holds already leaves the file as the user wrote
// it, comment and layout with it: the start with the spot market on stores
// the state and provider it read, and a setter may set a value that the
// manager does not have but the file, edited by hand, holds.
void TestManagerSettings::handWrittenFileLeftAsItIs()
{
    QFETCH(QByteArray, providerId);

    const QString path = energySettingsPath();
    // A comment line and spaces around "=" that Qt does not write, so a rewrite by Qt would change
    // these bytes.
    const QByteArray handWritten = "; written by hand\n"
                                   "[General]\n"
                                   "phasePowerConsumptionLimit = 25\n"
                                   "\n"
                                   "[SpotMarket]\n"
                                   "enabled = true\n"
                                   "providerId = "
        + providerId + '\n';
    QVERIFY(writeFile(path, handWritten));
    // The file's device and inode before the start, to show that no replacement follows.
    const QPair<quint64, quint64> identity = fileIdentity(path);

    WarningCollector collector;
    // The spot market starts enabled and stores the state and provider it read, both of which the
    // file already holds.
    SmartChargingManager *manager = createManager();
    QVERIFY(m_spotMarketManager->enabled());
    QCOMPARE(m_spotMarketManager->currentProviderId(),
             QUuid(QStringLiteral("0ca6ad88-e243-438d-a0f8-986cecf61834")));
    QCOMPARE(manager->phasePowerLimit(), 25u);
    // Neither replaced nor rewritten: the same inode and the same bytes.
    QCOMPARE(fileIdentity(path), identity);
    QCOMPARE(fileContent(path), handWritten);

    // Edited by hand while the manager runs, and read anew as a start reads it.
    const QByteArray edited = QByteArray(handWritten).replace("= 25", "= 16");
    // Rewritten in place: the inode stays the same, and only the limit changes to 16.
    QVERIFY(writeFile(path, edited));
    QVERIFY(SettingsReparse::atNextOpen(path));
    // Saved a second later, as a hand saves it: Qt takes a file of the same
    // size and time stamp, which the file clock gives for some milliseconds,
    // for the one it parsed.
    QFile editedFile(path);
    QVERIFY(editedFile.open(QIODevice::ReadWrite));
    // The modification time moves one second ahead, so the file no longer matches the one Qt
    // parsed.
    QVERIFY(editedFile.setFileTime(QDateTime::currentDateTime().addSecs(1),
                                   QFileDevice::FileModificationTime));
    editedFile.close();
    // The file's identity after the hand edit.
    const QPair<quint64, quint64> editedIdentity = fileIdentity(path);
    // The file already holds 16, so the setter writes nothing.
    manager->setPhasePowerLimit(16);
    QCOMPARE(manager->phasePowerLimit(), 16u);
    // Neither replaced nor changed in its bytes.
    QCOMPARE(fileIdentity(path), editedIdentity);
    QCOMPARE(fileContent(path), edited);
    // The one warning comes from the spot market composed without a network.
    const QStringList warnings = collector.warnings();
    // Exactly one warning in the whole run, and it must be the network one.
    QVERIFY2(warnings.size() == 1
                 && warnings.first().endsWith(" cannot refresh data without a network manager."),
             qPrintable(warnings.join('\n')));
}

void TestManagerSettings::stoppedWriteLeftover_data()
{
    // After the file's name; %1: this process's id, %2: a running process's,
    // %3: an ended process's.
    QTest::addColumn<QString>("leftover");
    QTest::addColumn<QByteArray>("content"); // empty: a second name of the file
    QTest::addColumn<bool>("keptChange"); // Qt keeps a change that it could not store
    QTest::addColumn<bool>("removed");

    const QByteArray stale = "[General]\nphasePowerConsumptionLimit=6\n";
    // Empty content makes the leftover a hard link to the file rather than a file of its own.
    QTest::newRow("a copy as made") << ".writing-%3" << QByteArray() << false << true;
    QTest::newRow("a copy as Qt wrote it") << ".writing-%3" << stale << false << true;
    QTest::newRow("Qt's save file of a copy") << ".writing-%3.Ab1234" << stale << false << true;
    // The lock's content is three lines, written as a lock file holds them.
    QTest::newRow("Qt's lock of a copy")
        << ".writing-%3.lock" << QByteArray("1\nsettings-writer\n\n") << false << true;
    QTest::newRow("a copy under this process's id") << ".writing-%1" << stale << false << true;
    // With a change that Qt keeps, the opening also stores that change; the copy is removed all
    // the same.
    QTest::newRow("a copy beside a change that Qt keeps") << ".writing-%3" << stale << true << true;
    QTest::newRow("a copy under this process's id beside a change that Qt keeps")
        << ".writing-%1" << stale << true << true;
    // Writers make their copies only while they hold the folder's lock, so a
    // copy found under it is a stopped writer's, whatever runs under its id.
    QTest::newRow("a copy of a running process") << ".writing-%2" << stale << false << true;
    QTest::newRow("Qt's save file of a running process's copy")
        << ".writing-%2.Ab1234" << stale << false << true;
    // Kept by an earlier version of the writer: now no writer's.
    QTest::newRow("the file as it was before a write, beside a change that Qt keeps")
        << ".before-write" << stale << true << false;
}

// A process stopped during a write leaves at most its copy beside the file,
// which the next opening removes, also one that only reads; the file stays as
// it is, whatever the copy holds, and so do files of other names.
void TestManagerSettings::stoppedWriteLeftover()
{
    QFETCH(QString, leftover);
    QFETCH(QByteArray, content);
    QFETCH(bool, keptChange);
    QFETCH(bool, removed);

    // Started only for rows that need the id of a process that is still running.
    QProcess running;
    if (leftover.contains("%2")) {
        running.start("sleep", {"60"});
        QVERIFY(running.waitForStarted());
    }
    // Ends the sleep in every row; for a process that never started, kill and wait do nothing.
    const auto stopRunning = qScopeGuard([&running]() {
        running.kill();
        running.waitForFinished();
    });
    // The id of a process that has ended, so no running process owns it.
    const qint64 ended = EndedProcess::id();
    QVERIFY(ended > 0);
    // Replaces the placeholders; rows without %2 never use the not-started process's id of 0.
    leftover.replace("%1", QString::number(QCoreApplication::applicationPid()))
        .replace("%2", QString::number(running.processId()))
        .replace("%3", QString::number(ended));
    const QString path = energySettingsPath();
    const QString leftoverPath = path + leftover;
    // Names that only resemble a writer's files; they must survive every opening.
    const QStringList othersFiles {path + ".backup", path + ".Ab1234"};
    // Removes these and the leftover, also when a check fails.
    const auto removeFiles = qScopeGuard([&]() {
        for (const QString &file : othersFiles + QStringList {leftoverPath})
            QFile::remove(file);
    });
    // 25 cars with levels car + 50, so car24 must read 74.
    QByteArray stored = "[General]\nphasePowerConsumptionLimit=25\n\n[ManualSoCs]\n";
    for (int car = 0; car < 25; ++car)
        stored += "car" + QByteArray::number(car) + '=' + QByteArray::number(car + 50) + '\n';
    QVERIFY(writeFile(path, stored));
    SmartChargingManager *manager = nullptr;
    // The change is kept before the leftover appears, so the opening below also meets a kept
    // change.
    if (keptChange) {
        manager = createManager();
        setPhasePowerLimitUnstored(manager);
    }
    // ::link gives the file a second name, so the leftover shares the file's inode.
    if (content.isEmpty())
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(leftoverPath).constData()),
                 0);
    else
        QVERIFY(writeFile(leftoverPath, content));
    for (const QString &file : othersFiles)
        QVERIFY(writeFile(file, "someone else's"));

    WarningCollector collector;
    // An opening that only reads still removes the leftover; car24 reads from the file, not from
    // the leftover.
    QCOMPARE(EnergySettings().value("ManualSoCs/car24").toInt(), 74);
    QCOMPARE(QFile::exists(leftoverPath), !removed);
    if (!removed)
        QCOMPARE(fileContent(leftoverPath), content);
    if (keptChange)
        QCOMPARE(EnergySettings().allKeys().size(), 26);
    else
        QCOMPARE(fileContent(path), stored);
    // A new manager and a write, after the leftover is dealt with.
    manager = createManager();
    manager->setAcquisitionTolerance(0.3);

    // Neither the opening nor the write may warn about energy.conf.
    QCOMPARE(collector.warnings().filter("energy.conf"), QStringList());
    QCOMPARE(storedValue("acquisitionTolerance").toDouble(), 0.3);
    // 16 only when Qt stored its kept change; otherwise the 25 of the file.
    QCOMPARE(storedValue("phasePowerConsumptionLimit").toUInt(), keptChange ? 16u : 25u);
    QCOMPARE(storedValue("ManualSoCs/car24").toInt(), 74);
    for (const QString &file : othersFiles)
        QCOMPARE(fileContent(file), QByteArray("someone else's"));
    // The two names of other files always remain; the removed rows add nothing.
    QStringList beside {"energy.conf.Ab1234", "energy.conf.backup"};
    if (!removed)
        beside.append("energy.conf" + leftover);
    QStringList found = filesBeside(path);
    // Sorted on both sides, because entryList's order need not match the list built here.
    found.sort();
    beside.sort();
    QCOMPARE(found, beside);
}

void TestManagerSettings::settingsReadWhole_data()
{
    QTest::addColumn<QByteArray>("content");

    // A byte-order mark before the first key, with no group header.
    QTest::newRow("byte-order mark before a key")
        << byteOrderMark + "phasePowerConsumptionLimit=25\nacquisitionTolerance=0.3\n";
    QTest::newRow("byte-order mark before [General]")
        << byteOrderMark + "[General]\nphasePowerConsumptionLimit=25\nacquisitionTolerance=0.3\n";
    // Quoted values, an escaped quote inside one and a value ending in an escaped backslash, all
    // closed on their line.
    QTest::newRow("quotes closed on their line")
        << QByteArray("[General]\nphasePowerConsumptionLimit=\"25\"\nnote=\"a; b\\\" = c, d\"\n"
                      "folder=C:\\\\\nacquisitionTolerance=0.3\n");
    // Every line ends in "\r\n", and the tolerance is quoted.
    QTest::newRow("line ends of two characters")
        << QByteArray("[General]\r\nphasePowerConsumptionLimit=25\r\nacquisitionTolerance=\"0.3\""
                      "\r\n");
    // Qt writes these keys in another form than it reads them.
    QTest::newRow("a key with a leading slash")
        << QByteArray("[General]\nphasePowerConsumptionLimit=25\n/note=edited by hand\n"
                      "acquisitionTolerance=0.3\n");
    // An empty group header; the keys before it must still read.
    QTest::newRow("an empty group header")
        << QByteArray("phasePowerConsumptionLimit=25\nacquisitionTolerance=0.3\n[ ]\nnote=1\n");
    // A key ending in a slash, in its own group.
    QTest::newRow("a key ending in a slash")
        << QByteArray("phasePowerConsumptionLimit=25\nacquisitionTolerance=0.3\n[a]\nnote/=1\n");
}

// Files that QSettings reads in part unless helped, or that look as if it did.
void TestManagerSettings::settingsReadWhole()
{
    QFETCH(QByteArray, content);

    const QString path = energySettingsPath();
    // Removes a copy in case the manager thought the file malformed; the checks below expect none.
    const auto removeCopy = qScopeGuard([&path]() { QFile::remove(path + ".malformed"); });
    QVERIFY(writeFile(path, content));
    WarningCollector collector;
    SmartChargingManager *manager = createManager();
    QCOMPARE(manager->phasePowerLimit(), 25u);
    QCOMPARE(manager->acquisitionTolerance(), 0.3);
    // The write makes the manager store the whole file, which must read whole before it is
    // rewritten.
    manager->setBatteryLevelConsideration(0.7);

    // No warning about energy.conf from the start or from the write.
    QCOMPARE(collector.warnings().filter("energy.conf"), QStringList());
    QVERIFY(!QFile::exists(path + ".malformed"));
    const QByteArray written = fileContent(path);
    // The mark is not written at the start, and no key name took it in.
    QVERIFY2(!written.startsWith("\xEF\xBB\xBF") && !written.contains("%EF%BB%BF"),
             written.constData());
    // The keys read before the write survive it.
    QCOMPARE(storedValue("phasePowerConsumptionLimit").toUInt(), 25u);
    QCOMPARE(storedValue("batteryLevelConsideration").toDouble(), 0.7);
}

void TestManagerSettings::byteOrderMarkBeforeWrite_data()
{
    QTest::addColumn<bool>("spaceAtWrite");

    QTest::newRow("space freed before the write") << true;
    QTest::newRow("still no space at the write") << false;
}

// A mark that could not be removed at the first read goes at the next write,
// which would otherwise store the first key with the mark in its name; until
// then the first key reads as written.
void TestManagerSettings::byteOrderMarkBeforeWrite()
{
    QFETCH(bool, spaceAtWrite);

    const QString path = energySettingsPath();
    // The mark comes before the first key, with no group header.
    const QByteArray stored
        = byteOrderMark + "phasePowerConsumptionLimit=25\nacquisitionTolerance=0.3\n";
    QVERIFY(writeFile(path, stored));
    {
        // With no room, the first read cannot rewrite the file without the mark and warns.
        const FileSizeLimit nothing(0);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Cannot remove the byte-order mark at the start "
                                                "of \".*/energy.conf\""));
        // Only opened, not used; the warning comes from the opening.
        const EnergySettings firstRead;
    }
    SmartChargingManager *manager = createManager();
    // The first key reads as written although the mark is still in the file.
    QCOMPARE(manager->phasePowerLimit(), 25u);

    // Without room the write fails and warns.
    if (!spaceAtWrite)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Cannot store settings in \".*/energy.conf\" : "
                                                "writing a new file in the folder .*The file is "
                                                "left as it is; the change holds only until the "
                                                "next start\\."));
    {
        // The limit for the row's write; it ends with the block.
        const FileSizeLimit limit(spaceAtWrite ? RLIM_INFINITY : 0);
        manager->setAcquisitionTolerance(0.4);
    }
    // The running manager holds the change either way.
    QCOMPARE(manager->acquisitionTolerance(), 0.4);
    const QByteArray written = fileContent(path);
    if (!spaceAtWrite) {
        // A failed write leaves the file as it was, with the mark.
        QCOMPARE(written, stored);
        return;
    }
    // The write removed the mark, and no key took it into its name.
    QVERIFY2(!written.startsWith(byteOrderMark) && !written.contains("%EF%BB%BF"),
             written.constData());
    // A new manager reads both the key that followed the mark and the value written after.
    manager = createManager();
    QCOMPARE(manager->phasePowerLimit(), 25u);
    QCOMPARE(manager->acquisitionTolerance(), 0.4);
}

void TestManagerSettings::replacementKeepsOwnership_data()
{
    QTest::addColumn<QString>("writer"); // the user the write runs as
    QTest::addColumn<bool>("mark"); // the file begins with a byte-order mark
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("writtenOwner"); // empty: the file's own
    QTest::addColumn<QString>("writtenGroup");

    // Root writes a file whose mode and group it must keep.
    QTest::newRow("root, 0640, group users") << "root" << false << 0640u << "root"
                                             << "users" << QString() << QString();
    // Root can replace even a file that nobody may write, and keeps the other owner.
    QTest::newRow("root, read-only for all, another owner") << "root" << false << 0444u << "nobody"
                                                            << "nogroup" << QString() << QString();
    QTest::newRow("root, 0600, another owner, mark") << "root" << true << 0600u << "nobody"
                                                     << "nogroup" << QString() << QString();
    QTest::newRow("root, 0640, group users, mark") << "root" << true << 0640u << "root"
                                                   << "users" << QString() << QString();
    // Only root gives a file to another owner: the writer's own it is then.
    QTest::newRow("nobody, 0666 of root") << "nobody" << false << 0666u << "root"
                                          << "users"
                                          << "nobody"
                                          << "nogroup";
    // Another user cannot give the new file to root, so it becomes the writer's own; the mark row
    // covers the replacement made at the read.
    QTest::newRow("nobody, 0666 of root, mark") << "nobody" << true << 0666u << "root"
                                                << "users"
                                                << "nobody"
                                                << "nogroup";
    // A user writing its own file keeps everything.
    QTest::newRow("nobody, 0640 of its own") << "nobody" << false << 0640u << "nobody"
                                             << "nogroup" << QString() << QString();
}

// Every replacement of the file, a write or the removal of a byte-order mark
// at a read, keeps its mode, owner and group where the writer may set them,
// and is never refused for them.
void TestManagerSettings::replacementKeepsOwnership()
{
    QFETCH(QString, writer);
    QFETCH(bool, mark);
    QFETCH(uint, mode);
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(QString, writtenOwner);
    QFETCH(QString, writtenGroup);

    // Empty written columns mean the file keeps its owner and group.
    if (writtenOwner.isEmpty()) {
        writtenOwner = owner;
        writtenGroup = group;
    }
    // getpwnam() and getgrnam() answer in buffers of their own, each call.
    const auto userId = [](const QString &name) {
        // Copies the whole passwd struct; only pw_uid and pw_gid are read afterwards.
        const passwd *user = ::getpwnam(name.toUtf8().constData());
        return user ? std::optional<passwd>(*user) : std::nullopt;
    };
    const auto groupId = [](const QString &name) {
        const struct group *found = ::getgrnam(name.toUtf8().constData());
        return found ? std::optional<gid_t>(found->gr_gid) : std::nullopt;
    };
    const std::optional<passwd> writingUser = userId(writer);
    const std::optional<passwd> user = userId(owner);
    const std::optional<gid_t> userGroup = groupId(group);
    const std::optional<passwd> writtenUser = userId(writtenOwner);
    const std::optional<gid_t> writtenUserGroup = groupId(writtenGroup);
    // Skips unless the process is root and every user and group the row names exists.
    if (::geteuid() != 0 || !writingUser || !user || !userGroup || !writtenUser
        || !writtenUserGroup)
        QSKIP("Giving a file to another owner or group, and writing as another user, take root "
              "and those users and groups.");
    // The owner and group the file must end up with.
    const uid_t writtenUid = writtenUser->pw_uid;
    const gid_t writtenGid = *writtenUserGroup;
    // The test's settings folder may lie below a folder closed to other users; this one is
    // reachable.
    const ReachableSettingsFolder reachable;
    QVERIFY(reachable.isValid());
    const QString path = energySettingsPath();
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // Writable by the writer: it writes a copy beside the file.
    QCOMPARE(::chmod(folder.constData(), 0777), 0);
    // With the mark, the read below replaces the file as well.
    QVERIFY(
        writeFile(path, (mark ? byteOrderMark : QByteArray()) + "phasePowerConsumptionLimit=25\n"));
    const QByteArray name = QFile::encodeName(path);
    // Owner and group first, then the mode, so that the mode is the one compared.
    QCOMPARE(::chown(name.constData(), user->pw_uid, *userGroup), 0);
    QCOMPARE(::chmod(name.constData(), mode), 0);

    {
        // Both the read and the write run as the row's writer until the block ends.
        AsUser as(&*writingUser);
        QVERIFY(as.isChanged());
        // Opening the file with a mark already replaces it without the mark.
        EnergySettings settings;
        // Mark or not, the key reads as written.
        QCOMPARE(settings.value("phasePowerConsumptionLimit").toUInt(), 25u);
        // This replacement comes from the read alone, before any write.
        if (mark) {
            QCOMPARE(fileContent(path), QByteArray("phasePowerConsumptionLimit=25\n"));
            QCOMPARE(ownership(path), std::make_tuple(mode, writtenUid, writtenGid));
        }
        // One change, stored by the write that follows.
        SettingsChange change;
        change.setValue("acquisitionTolerance", 0.3);
        settings.store(change);
    }
    // Qt writes the keys sorted under [General].
    QCOMPARE(fileContent(path),
             QByteArray("[General]\nacquisitionTolerance=0.3\nphasePowerConsumptionLimit=25\n"));
    // The write's replacement keeps the mode and the expected owner too.
    QCOMPARE(ownership(path), std::make_tuple(mode, writtenUid, writtenGid));
    // No copy or lock stays beside the file.
    QCOMPARE(filesBeside(path), QStringList());
}

void TestManagerSettings::unstorableWriteCause_data()
{
    QTest::addColumn<QString>("obstacle");

    QTest::newRow("no space left") << "no space";
    QTest::newRow("read-only file") << "read-only file";
    QTest::newRow("read-only folder") << "read-only folder";
    QTest::newRow("a directory in the file's place") << "directory";
}

// A write that fails is warned with what failed and the error the system
// reported, at the failed write and at each write after it.
void TestManagerSettings::unstorableWriteCause()
{
    QFETCH(QString, obstacle);

    const QString path = energySettingsPath();
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray stored = "[General]\nphasePowerConsumptionLimit=25\n";
    // In the directory row no file is written; the directory appears after the start.
    const bool directory = obstacle == "directory";
    if (!directory)
        QVERIFY(writeFile(path, stored));
    // Starts while the obstacle is not there yet.
    SmartChargingManager *manager = createManager();

    // Builds an escaped part of the warning. Example: ("reading", path, EISDIR) gives: reading
    // "<path>" failed: <the system's text for EISDIR>.
    const auto failed = [](const QString &call, const QString &name, int error) {
        return QRegularExpression::escape(
            QString("%1 \"%2\" failed: %3").arg(call, name, qt_error_string(error)));
    };
    // The escaped part of the warning that names the file.
    const QString file = "settings in \"" + QRegularExpression::escape(path) + "\"";
    // The obstacles live in optionals so that they can be lifted by reset() before the final
    // checks.
    std::optional<FileSizeLimit> noSpace;
    std::optional<Unwritable> readOnly;
    QString cause;
    if (directory) {
        QVERIFY(QDir().mkpath(path));
    } else if (obstacle == "read-only folder") {
        // The folder refuses the creation of the copy; Unwritable says which error.
        readOnly.emplace(folder);
        cause = failed("creating a file in the folder", folder, readOnly->error());
    } else if (obstacle == "no space") {
        // No room: writing the new file fails with EFBIG.
        noSpace.emplace(0);
        cause = failed("writing a new file in the folder", folder, EFBIG);
    } else {
        // The file itself refuses to open for writing.
        readOnly.emplace(path);
        cause = failed("opening for writing", path, readOnly->error());
    }
    // A directory is reported as not read, without the sentence about the change holding until the
    // next start; every other obstacle is reported as a failed store.
    const QString warning = directory ? "Not storing " + file + " as it could not be read: "
            + failed("reading", path, EISDIR) + "\\. The file is left as it is\\."
                                      : "Cannot store " + file + " : " + cause
            + "\\. The file is left as it is; the change holds only until the next start\\.";
    // When Unwritable could neither remove write access nor set the immutable flag, the obstacle
    // does not exist and the row is skipped.
    if (readOnly && !readOnly->error())
        QSKIP("The file system keeps the file writable for this process.");

    // Qt takes a file of the same size and modification time as unchanged: a
    // limit of another length keeps the next test's file apart from this one.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // A limit of 100, whose three digits differ in length from the stored 25.
    manager->setPhasePowerLimit(100);
    // The second write fails with the same warning, since the first change is still kept.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    manager->setAcquisitionTolerance(0.3);

    // The manager keeps the change while it cannot store it.
    QCOMPARE(manager->phasePowerLimit(), 100u);
    if (directory)
        QVERIFY(QFileInfo(path).isDir());
    else
        QCOMPARE(fileContent(path), stored);
    // The obstacles are lifted: the file limit ends, and Unwritable restores the mode and clears
    // the flag.
    noSpace.reset();
    readOnly.reset();
    // No copy, lock or save file stays beside the file after the failures.
    QCOMPARE(filesBeside(path), QStringList());
    // Once it can, Qt stores the changes it kept, here rather than in the next test.
    if (obstacle == "no space") {
        // For no space, the next opening stores both kept changes.
        QCOMPARE(storedValue("phasePowerConsumptionLimit").toUInt(), 100u);
        QCOMPARE(storedValue("acquisitionTolerance").toDouble(), 0.3);
    }
}

// Where this process cannot lock the settings folder (here it may not read
// it), writes go on beside what other writers left, and no state of the
// folder refuses them; an opening that may read the folder removes what was
// left later.
void TestManagerSettings::writesWhereFolderCannotBeLocked()
{
    // The user the writes run as.
    const passwd *user = ::getpwnam("nobody");
    if (::geteuid() != 0 || !user)
        QSKIP("Writing as another user takes root and the user nobody.");
    // The test's folder may be closed to nobody; this one is reachable.
    const ReachableSettingsFolder reachable;
    QVERIFY(reachable.isValid());
    const QString path = energySettingsPath();
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // The file that nobody rewrites.
    QVERIFY(writeFile(path, "[General]\nphasePowerConsumptionLimit=25\n"));
    // Everyone may write the file.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    // An ended process's id, for a leftover that no writer owns.
    const qint64 ended = EndedProcess::id();
    QVERIFY(ended > 0);
    // Left by writers stopped in a write: one of this layout, one before it.
    const QStringList leftovers {path + ".writing-" + QString::number(ended),
                                 path + ".before-write"};
    // Both leftovers hold a limit of 6, which must never become the file's.
    for (const QString &leftover : leftovers)
        QVERIFY(writeFile(leftover, "[General]\nphasePowerConsumptionLimit=6\n"));
    // 0733 lets nobody create files and pass through the folder but not read it, so it cannot open
    // the folder to lock it.
    QCOMPARE(::chmod(folder.constData(), 0733), 0);
    {
        // Runs as nobody until the block ends.
        AsUser as(user);
        QVERIFY(as.isChanged());
        WarningCollector collector;
        // Three writes, each from a new opening, set 10, 11 and 12.
        for (int limit = 10; limit < 13; ++limit) {
            EnergySettings settings;
            SettingsChange change;
            change.setValue("phasePowerConsumptionLimit", limit);
            settings.store(change);
            // Each opening reads back the value it just wrote.
            QCOMPARE(settings.value("phasePowerConsumptionLimit").toInt(), limit);
        }
        // No write is refused and none is held back.
        QCOMPARE(collector.warnings().filter("Cannot store"), QStringList());
        QCOMPARE(collector.warnings().filter("Not storing"), QStringList());
    }
    // The last write's value; the leftovers did not get into the file.
    QCOMPARE(fileContent(path), QByteArray("[General]\nphasePowerConsumptionLimit=12\n"));
    // Without the folder's lock the leftover of this layout is left where it is.
    QVERIFY(QFile::exists(leftovers.at(0)));
    ::chmod(folder.constData(), 0755);
    // Opening as root can lock the folder, and it removes this layout's leftover.
    QCOMPARE(EnergySettings().value("phasePowerConsumptionLimit").toInt(), 12);
    QVERIFY(!QFile::exists(leftovers.at(0)));
    // The earlier layout's leftover is no writer's and stays as it was.
    QCOMPARE(fileContent(leftovers.at(1)), QByteArray("[General]\nphasePowerConsumptionLimit=6\n"));
}

void TestManagerSettings::thingTracking()
{
    // Started before any thing exists, so each thing added below reaches the manager as a new
    // thing.
    SmartChargingManager *manager = createManager();
    QStringList order;
    connect(manager, &SmartChargingManager::chargingConfigurationAdded, this,
            [&order](const ChargingConfiguration &c) {
                // A new charger's configuration starts in normal mode with a target of 80.
                QCOMPARE(c.chargingMode(), ChargingConfiguration::ChargingModeNormal);
                QCOMPARE(c.targetPercentage(), 80u);
                order.append("configurationAdded");
            });
    connect(manager, &SmartChargingManager::chargingStateAdded, this,
            [&order](const ChargingState &s) {
                // A new charging state has a power lock of 300.
                QCOMPARE(s.powerLockDuration(), 300);
                order.append("stateAdded");
            });
    connect(manager, &SmartChargingManager::chargingConfigurationRemoved, this,
            [&order]() { order.append("configurationRemoved"); });
    connect(manager, &SmartChargingManager::chargingStateRemoved, this,
            [&order]() { order.append("stateRemoved"); });

    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    Thing *car = addThing(carThingClassId, "Car", 2);
    QVERIFY(charger && car);
    // The configuration is announced before the state; the car announces nothing.
    QCOMPARE(order, QStringList({"configurationAdded", "stateAdded"}));
    // Tracking a new charger writes no file.
    QVERIFY(!QFile::exists(energySettingsPath()));

    // A car is no charger: removing it emits nothing.
    removeThing(car);
    // Removing the charger removes the configuration before the state.
    removeThing(charger);
    QCOMPARE(
        order,
        QStringList({"configurationAdded", "stateAdded", "configurationRemoved", "stateRemoved"}));
    QVERIFY(manager->chargingConfigurations().isEmpty());
    QVERIFY(manager->chargingStates().isEmpty());
}

void TestManagerSettings::chargersVisitedInOrderOfAddition()
{
    SmartChargingManager *manager = createManager();
    QList<Thing *> added;
    // Indices 2 and 5 are DC chargers, the six others AC.
    for (int i = 0; i < 8; ++i) {
        const ThingClassId thingClassId = i % 3 == 2 ? dcChargerThingClassId : chargerThingClassId;
        added.append(addThing(thingClassId, QStringLiteral("Charger %1").arg(i), 1 + i));
        QVERIFY(added.last());
    }
    // One leaves, a new one comes last.
    removeThing(added.takeAt(3));
    added.append(addThing(chargerThingClassId, "Charger 8", 9));
    QVERIFY(added.last());

    // The expected order is 0, 1, 2, 4, 5, 6, 7, 8; the AC ones are 0, 1, 4, 6, 7 and 8.
    QList<ThingId> ids;
    QList<ThingId> acIds;
    for (Thing *charger : qAsConst(added)) {
        ids.append(charger->id());
        if (charger->thingClassId() == chargerThingClassId)
            acIds.append(charger->id());
    }
    // Both lists follow the order of addition, not the order of ids.
    const ChargingConfigurations configurations = manager->chargingConfigurations();
    const ChargingStates states = manager->chargingStates();
    QCOMPARE(configurations.count(), ids.count());
    QCOMPARE(states.count(), ids.count());
    for (int i = 0; i < ids.count(); ++i) {
        QCOMPARE(configurations.at(i).evChargerId(), ids.at(i));
        QCOMPARE(states.at(i).evChargerId(), ids.at(i));
    }

    // A cycle visits them in that order too: no AC charger has a car, each goes idle.
    QList<ThingId> visited;
    // Records each charger at its first state change only.
    connect(manager, &SmartChargingManager::chargingStateChanged, this,
            [&visited](const ChargingState &state) {
                if (!visited.contains(state.evChargerId()))
                    visited.append(state.evChargerId());
            });
    // One update cycle, at the current time.
    runStage("update", QDateTime::currentDateTime());
    // The first six chargers visited are the AC ones, in the order of addition.
    QCOMPARE(visited.mid(0, acIds.count()), acIds);
}

void TestManagerSettings::manualValuesFromUserActions()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    // Plugged in, switched off, with the current at 6 A.
    setStates(1, "connected=true&pluggedIn=true&power=false&maxChargingCurrent=6");
    SmartChargingManager *manager = createManager();
    // The key prefix of the charger's group in energy.conf.
    const QString group = "ChargingConfigurations/" + charger->id().toString() + "/";

    // A user's own actions in normal mode are remembered. Switching the
    // charger on keeps the stored current, or the configuration's where the
    // file holds no number.
    executeUserAction(charger, "maxChargingCurrent", 10);
    // Overwrites the stored current with text that is no number, so switching on must fall back to
    // the configuration's 10 A.
    writeSettings(charger->id(), {{"manualMaxChargingCurrent", "ten"}});
    // The warning that the stored text is no number.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("The stored value \"ten\" of "
                                            "\".*/manualMaxChargingCurrent\" in "
                                            "\".*/energy\\.conf\" is not a number"));
    // The user switches the charger on.
    executeUserAction(charger, "power", true);
    // The user's action turned manual charging on.
    QCOMPARE(storedValue(group + "manualChargingEnabled").toBool(), true);
    QCOMPARE(storedValue(group + "manualMaxChargingCurrent").toDouble(), 10.0);
    // The configuration's current from the user's earlier action stands.
    QCOMPARE(manager->chargingConfiguration(charger->id()).manualMaxChargingCurrent(), 10.0);
    // The whole configuration is written, so that it loads again as it was.
    QCOMPARE(storedValue(group + "targetPercentage").toUInt(), 80u);

    // A charger added after the start is tracked like the others.
    Thing *dcCharger = addThing(dcChargerThingClassId, "DC charger", 2);
    QVERIFY(dcCharger);
    executeUserAction(dcCharger, "chargingPower", 3000.0);
    const QString dcGroup = "ChargingConfigurations/" + dcCharger->id().toString() + "/";
    QCOMPARE(storedValue(dcGroup + "manualChargingPower").toDouble(), 3000.0);
    // The DC charger's whole configuration was written along with its power.
    QCOMPARE(storedValue(dcGroup + "targetPercentage").toUInt(), 80u);

    // In a smart mode they are not.
    ChargingConfiguration configuration(charger->id());
    // A smart mode, in which the user's actions are not remembered.
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEco);
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    executeUserAction(charger, "maxChargingCurrent", 20);
    // The 20 A action did not replace the remembered 10 A.
    QCOMPARE(storedValue(group + "manualMaxChargingCurrent").toDouble(), 10.0);

    // Back to normal mode, the remembered values return before the change is announced.
    setStates(1, "power=false");
    // Starts the action history anew, so the checks below see only the actions of the mode change.
    clearActionHistory(1);
    bool restoredFirst = false;
    // Runs when the change is announced and records whether the remembered values were already on
    // the charger.
    connect(manager, &SmartChargingManager::chargingConfigurationChanged, this, [&]() {
        restoredFirst = charger->stateValue("power").toBool()
            && charger->stateValue("maxChargingCurrent").toDouble() == 10.0;
    });
    configuration.setChargingMode(ChargingConfiguration::ChargingModeNormal);
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    // The remembered values reached the charger before the change was announced.
    QVERIFY(restoredFirst);
    QCOMPARE(lastActionValue(1, "power").toBool(), true);
    QCOMPARE(lastActionValue(1, "maxChargingCurrent").toDouble(), 10.0);
    // The manager's own actions are no user's.
    QCOMPARE(storedValue(group + "manualMaxChargingCurrent").toDouble(), 10.0);
}

void TestManagerSettings::surplusCoverage_data()
{
    // False leaves the meter as an ordinary meter, not the root meter.
    QTest::addColumn<bool>("rootMeter");
    QTest::addColumn<QByteArray>("meterStates");
    QTest::addColumn<QByteArray>("storageStates");
    QTest::addColumn<QByteArray>("chargerStates");
    // The coverage that the charger's state must report; -1 for none.
    QTest::addColumn<double>("coverage");

    // The charger draws 4000 W.
    const QByteArray drawing = "connected=true&pluggedIn=true&power=true&currentPower=4000";
    // 1000 W from the grid while the storage charges with 1000 W gives 0.5.
    QTest::newRow("import and charging storage")
        << true << QByteArray("currentPowerPhaseA=1000&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray("currentPower=1000") << drawing << 0.5;
    // Export of 3000 W while the storage discharges 500 W gives full coverage, 1.0.
    QTest::newRow("export and discharging storage")
        << true << QByteArray("currentPowerPhaseA=-3000&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray("currentPower=-500") << drawing << 1.0;
    // More imported than the charger draws gives 0.
    QTest::newRow("import above the charger's power")
        << true << QByteArray("currentPowerPhaseA=5000&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray("currentPower=0") << drawing << 0.0;
    // Without a root meter no coverage is reported.
    QTest::newRow("no root meter")
        << false << QByteArray() << QByteArray("currentPower=0") << drawing << -1.0;
    // A charger drawing nothing gets no coverage either.
    QTest::newRow("charger drawing nothing")
        << true << QByteArray("currentPowerPhaseA=1000&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray("currentPower=0") << QByteArray("connected=true&currentPower=0") << -1.0;
}

void TestManagerSettings::surplusCoverage()
{
    QFETCH(bool, rootMeter);
    QFETCH(QByteArray, meterStates);
    QFETCH(QByteArray, storageStates);
    QFETCH(QByteArray, chargerStates);
    QFETCH(double, coverage);

    Thing *meter = addThing(meterThingClassId, "Meter", 1);
    Thing *storage = addThing(energyStorageThingClassId, "Storage", 2);
    Thing *charger = addThing(chargerThingClassId, "Charger", 3);
    QVERIFY(meter && storage && charger);
    SmartChargingManager *manager = createManager();
    // Makes the meter the root meter after the manager has started.
    if (rootMeter)
        setRootMeter(meter);

    // The coverage follows the things' states without an update cycle.
    setStates(1, meterStates);
    setStates(2, storageStates);
    setStates(3, chargerStates);
    // Read right after the states, with no update cycle in between.
    QCOMPARE(manager->chargingState(charger->id()).surplusCoverage(), coverage);
}

void TestManagerSettings::targetPercentage()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    Thing *car = addThing(carThingClassId, "Car", 2);
    QVERIFY(charger && car);
    // The car reports 50 %, below the target.
    setStates(2, "batteryLevel=50");
    setStates(1, "connected=true&pluggedIn=true&power=true&maxChargingCurrent=16");
    // The mock charger reports charging from these states.
    QVERIFY(charger->stateValue("charging").toBool());
    SmartChargingManager *manager = createManager();

    ChargingConfiguration configuration(charger->id());
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEco);
    configuration.setAssignedCarId(car->id());
    configuration.setStopOnTargetPercentage(true);
    configuration.setTargetPercentage(80);
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    // Starts the history anew, so only the actions caused by reaching the target count.
    clearActionHistory(1);

    // Reaching 80 % stops the charging at once.
    setStates(2, "batteryLevel=80");
    ChargingState state = manager->chargingState(charger->id());
    QVERIFY(state.targetPercentageReached());
    // Idle and waiting for nothing.
    QCOMPARE(state.mode(), ChargingState::ModeIdle);
    QCOMPARE(state.waitingReason(), ChargingState::WaitingReasonNone);
    // The manager switched the charger off.
    QCOMPARE(lastActionValue(1, "power").toBool(), false);
    // The current stayed at the 16 A the charger had.
    QCOMPARE(lastActionValue(1, "maxChargingCurrent").toDouble(), 16.0);

    setStates(2, "batteryLevel=79");
    // Below the target, it is not reached any more.
    QVERIFY(!manager->chargingState(charger->id()).targetPercentageReached());

    // A target of 100 never stops charging.
    configuration.setTargetPercentage(100);
    // A target of 100 is set.
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    setStates(1, "power=true");
    clearActionHistory(1);
    setStates(2, "batteryLevel=100");
    QVERIFY(!manager->chargingState(charger->id()).targetPercentageReached());
    // The manager sent no power action.
    QCOMPARE(actionCount(1, "power"), 0);
}

void TestManagerSettings::plugInStartsManualSoCSession()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    Thing *car = addThing(carThingClassId, "Car", 2);
    Thing *notification = addThing(notificationThingClassId, "Phone", 3);
    QVERIFY(charger && car && notification);
    // Connected but unplugged, so the plug-in below is a change.
    setStates(1, "connected=true&pluggedIn=false");
    SmartChargingManager *manager = createManager();
    ChargingConfiguration configuration(charger->id());
    configuration.setAssignedCarId(car->id());
    // The new configuration keeps normal mode.
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);

    // Normal mode defers the session.
    setStates(1, "pluggedIn=true");
    // In normal mode the plug-in sends the car no level.
    QCOMPARE(actionCount(2, "batteryLevel"), 0);
    // No notification either.
    QCOMPARE(actionCount(3, "notify"), 0);

    // Entering a smart mode while plugged in starts it with the default level.
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEco);
    // Switching to eco while plugged in starts the session.
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    // Without a stored level, the default level is 20.
    QCOMPARE(lastActionValue(2, "batteryLevel").toInt(), 20);
    // The car also holds the level as a property.
    QCOMPARE(car->property("preciseBatteryLevel").toDouble(), 20.0);
    // One notification, to the phone thing, mock 3.
    const QVariantList notify = actionHistory(3);
    QCOMPARE(notify.count(), 1);
    QVariantMap params;
    // The action's parameters come as a list of name and value pairs, turned here into a map.
    for (const QVariant &param : notify.first().toMap().value("params").toList())
        params.insert(param.toMap().value("name").toString(), param.toMap().value("value"));
    QCOMPARE(params.value("title").toString(), QString("Car plugged in"));
    QCOMPARE(params.value("body").toString(), QString("Tap here to update the state of charge."));
    // The mock notification has no "data" parameter, so none is sent.
    QVERIFY(!params.contains("data"));

    // Normal and back to eco without unplugging: no second session.
    configuration.setChargingMode(ChargingConfiguration::ChargingModeNormal);
    // The return values are not checked; the notification count below shows whether a session
    // started again.
    manager->setChargingConfiguration(configuration);
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEco);
    manager->setChargingConfiguration(configuration);
    // Still the one notification.
    QCOMPARE(actionCount(3, "notify"), 1);

    // A level the user set starts the next session.
    executeUserAction(car, "batteryLevel", 35);
    // The user's level is stored under the car's id.
    QCOMPARE(storedValue("ManualSoCs/" + car->id().toString()).toInt(), 35);
    QCOMPARE(car->property("preciseSoC").toInt(), 35);
    setStates(1, "pluggedIn=false");
    setStates(1, "pluggedIn=true");
    // The next plug-in starts from the stored 35.
    QCOMPARE(lastActionValue(2, "batteryLevel").toInt(), 35);
    // Each session brings its own notification.
    QCOMPARE(actionCount(3, "notify"), 2);
}

void TestManagerSettings::dcVehicleKeepsReportedLevel()
{
    Thing *charger = addThing(dcChargerThingClassId, "DC charger", 1);
    Thing *vehicle = addThing(dcVehicleThingClassId, "DC vehicle", 2);
    Thing *notification = addThing(notificationThingClassId, "Phone", 3);
    Thing *otherVehicle = addThing(dcVehicleThingClassId, "Other DC vehicle", 4);
    QVERIFY(charger && vehicle && notification && otherVehicle);
    setStates(1, "connected=true&pluggedIn=false");
    // The vehicles report their own levels, 85 and 60.
    setStates(2, "batteryLevel=85");
    setStates(4, "batteryLevel=60");
    SmartChargingManager *manager = createManager();
    ChargingConfiguration configuration(charger->id());
    configuration.setAssignedCarId(vehicle->id());
    // A floor of 30 lies below the default target, so the DC configuration is taken.
    configuration.setDischargeFloorPercentage(30);
    // Stored in normal mode.
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);

    // Entering a smart mode while plugged in, plugging in in a smart mode and a new
    // vehicle during the plug-in: the vehicle's own report stands every time.
    setStates(1, "pluggedIn=true");
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEco);
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    setStates(1, "pluggedIn=false");
    setStates(1, "pluggedIn=true");
    // Assigns the other vehicle while plugged in.
    configuration.setAssignedCarId(otherVehicle->id());
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    // Neither vehicle is sent a level.
    QCOMPARE(actionCount(2, "batteryLevel"), 0);
    QCOMPARE(actionCount(4, "batteryLevel"), 0);
    // And no notification is sent.
    QCOMPARE(actionCount(3, "notify"), 0);
    // Both keep their own reported levels.
    QCOMPARE(vehicle->stateValue("batteryLevel").toInt(), 85);
    QCOMPARE(otherVehicle->stateValue("batteryLevel").toInt(), 60);

    // A level the user sets on the vehicle is still remembered.
    executeUserAction(otherVehicle, "batteryLevel", 55);
    // A user's level is still stored for the vehicle.
    QCOMPARE(storedValue("ManualSoCs/" + otherVehicle->id().toString()).toInt(), 55);
}

void TestManagerSettings::lockOnUnplug_data()
{
    // Stored as an int so that the table can hold it.
    QTest::addColumn<int>("chargingMode");
    // True when the unplug must switch the configuration back to normal mode.
    QTest::addColumn<bool>("reverted");

    QTest::newRow("eco mode reverts to normal")
        << int(ChargingConfiguration::ChargingModeEco) << true;
    QTest::newRow("normal mode stays as it is")
        << int(ChargingConfiguration::ChargingModeNormal) << false;
}

void TestManagerSettings::lockOnUnplug()
{
    QFETCH(int, chargingMode);
    QFETCH(bool, reverted);

    Thing *charger = addThing(chargerThingClassId, "Charger", 1);
    QVERIFY(charger);
    // Plugged in and switched on, so that the unplug can switch it off.
    setStates(1, "connected=true&pluggedIn=true&power=true");
    SmartChargingManager *manager = createManager();
    ChargingConfiguration configuration(charger->id());
    configuration.setChargingMode(ChargingConfiguration::ChargingMode(chargingMode));
    // Lock on unplug is on in both rows.
    configuration.setLockOnUnplug(true);
    QCOMPARE(manager->setChargingConfiguration(configuration), EnergyManager::EnergyErrorNoError);
    // The file's bytes after the set, to tell whether the unplug writes.
    QFile settingsFile(energySettingsPath());
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = settingsFile.readAll();
    settingsFile.close();

    // Created before the unplug, so that its change signal is counted.
    QSignalSpy changed(manager, &SmartChargingManager::chargingConfigurationChanged);
    // The unplug that triggers the lock.
    setStates(1, "pluggedIn=false");
    // The charger goes off either way; only a configuration that changed is told and written.
    QCOMPARE(lastActionValue(1, "power").toBool(), false);
    // Only the eco row's configuration changes and is announced.
    QCOMPARE(changed.count(), reverted ? 1 : 0);
    // Normal mode either way: the eco row after the revert, the normal row because it stays.
    QCOMPARE(manager->chargingConfiguration(charger->id()).chargingMode(),
             ChargingConfiguration::ChargingModeNormal);
    // The file holds mode 0, normal, in both rows.
    QCOMPARE(
        storedValue("ChargingConfigurations/" + charger->id().toString() + "/chargingMode").toInt(),
        0);
    // Opened again to compare the bytes after the unplug.
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    // The file changes only when the configuration did.
    QCOMPARE(settingsFile.readAll() != settingsBefore, reverted);
}

// Creates the application object and runs every slot of the class; the moc output is included at
// the end because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestManagerSettings)
#include "testmanagersettings.moc"
