#ifndef TEVRACORE_TEVRACONFIGURATION_H
#define TEVRACORE_TEVRACONFIGURATION_H

#include <QLocale>
#include <QString>
#include <QUuid>

namespace tevraserver {

// The core's identity from "tevrad.conf" in the settings path (group "tevrad":
// "name", "uuid", "language"). The server sections of the file are not used:
// the core serves clients only through its in-process transport.
class TevraConfiguration
{
public:
    TevraConfiguration();

    QString serverName() const;
    // From the file; a random one (not written back) when the file has none.
    QUuid serverUuid() const;
    QLocale locale() const;

private:
    QString m_serverName;
    QUuid m_serverUuid;
    QLocale m_locale;
};

} // namespace tevraserver

#endif // TEVRACORE_TEVRACONFIGURATION_H
