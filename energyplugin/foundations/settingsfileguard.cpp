#include "settingsfileguard.h"
#include "tevraenergylogging.h"

namespace {

// QSettings tells no more than that an access failed. A malformed file
// (QSettings::FormatError) is read as far as it goes and written back whole,
// so it is no failure here.
const char *const accessFailure
    = "the file or its folder cannot be read or written (a directory in its place, or "
      "missing permissions).";

} // namespace

void SettingsFileGuard::write(QSettings &settings, const std::function<void(QSettings &)> &changes)
{
    if (settings.status() == QSettings::AccessError) {
        qCWarning(dcTevraEnergy())
            << "Not storing settings in" << settings.fileName()
            << "as it could not be read:" << accessFailure << "The file is left as it is.";
        return;
    }
    changes(settings);
    settings.sync();
    if (settings.status() == QSettings::AccessError)
        qCWarning(dcTevraEnergy())
            << "Cannot store settings in" << settings.fileName() << ":" << accessFailure
            << "The change holds only until the next start.";
}

void SettingsFileGuard::warnIfUnreadable(const QSettings &settings)
{
    if (settings.status() == QSettings::AccessError)
        qCWarning(dcTevraEnergy()) << "The stored settings in" << settings.fileName()
                                   << "are not used, since it cannot be read:" << accessFailure;
}
