#ifndef CHARGERGROUPSFILE_H
#define CHARGERGROUPSFILE_H

#include <QString>

// An "energy.conf" as a household with many chargers has it: the global
// settings and one group of every key the manager stores per charger, written
// with a plain QSettings. 200 groups make 215 KB.
class ChargerGroupsFile
{
public:
    static void write(const QString &path, int groupCount);
};

#endif // CHARGERGROUPSFILE_H
