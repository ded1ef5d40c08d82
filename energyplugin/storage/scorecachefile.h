#ifndef SCORECACHEFILE_H
#define SCORECACHEFILE_H

#include "guardedsettingsfile.h"

// The score cache "tevra-energy-spotmarket-data.cache" in the platform's cache
// path, an INI file shared by all price providers. Create one for each access
// and let it go out of scope. A malformed cache is written anew at the next
// save, as the providers fetch all it holds again.
class ScoreCacheFile : public GuardedSettingsFile
{
public:
    ScoreCacheFile();

    static QString path();
};

#endif // SCORECACHEFILE_H
