#ifndef TEVRA_TYPES_H
#define TEVRA_TYPES_H

#include <QFlags>
#include <QObject>

// Enumerations shared by the whole platform.
class Types
{
    Q_GADGET
public:
    // What a JSON-RPC caller may do. Only PermissionScopeControl (1) and
    // PermissionScopeAll (0xffff, every scope) are in use.
    enum PermissionScope {
        PermissionScopeNone = 0x0000,
        PermissionScopeControl = 0x0001,
        PermissionScopeAll = 0xffff,
    };
    Q_ENUM(PermissionScope)
    Q_DECLARE_FLAGS(PermissionScopes, PermissionScope)
    Q_FLAG(PermissionScopes)
};
Q_DECLARE_OPERATORS_FOR_FLAGS(Types::PermissionScopes)

#endif // TEVRA_TYPES_H
