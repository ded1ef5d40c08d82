/*
 * A vendor's id, name and display name as a copyable value, registered as a Qt meta-type so it can
 * be carried in a QVariant.
 */
#ifndef TEVRA_VENDOR_H
#define TEVRA_VENDOR_H

#include "typeduuid.h"

#include <QString>

class Vendor
{
public:
    Vendor() = default;
    Vendor(const VendorId &id, const QString &name, const QString &displayName = QString());

    VendorId id() const;
    QString name() const;
    QString displayName() const;

    bool isValid() const;

private:
    VendorId m_id;
    QString m_name;
    QString m_displayName;
};
Q_DECLARE_METATYPE(Vendor)

#endif // TEVRA_VENDOR_H
