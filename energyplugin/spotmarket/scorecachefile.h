#ifndef SCORECACHEFILE_H
#define SCORECACHEFILE_H

#include <QSettings>

// The score cache "tevra-energy-spotmarket-data.cache" in the platform's cache
// path, an INI file shared by all price providers. Create one for each access
// and let it go out of scope. Opening it removes a lock that a killed writer
// left beside it and warns when the file is malformed; a malformed cache is
// written anew at the next save, as the providers fetch all it holds again.
class ScoreCacheFile : public QSettings
{
public:
    ScoreCacheFile();

    static QString path();
};

#endif // SCORECACHEFILE_H
