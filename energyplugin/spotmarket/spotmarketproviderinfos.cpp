/*
 * A list of provider infos that scripts can index through get() and fill through put(), using the
 * shared gadget list helpers; debug output goes through writeIndexedList under the type's name.
 */
#include "spotmarketproviderinfos.h"
#include "gadgetlist.h"
#include "listdebug.h"

SpotMarketProviderInfos::SpotMarketProviderInfos(const QList<SpotMarketProviderInfo> &other)
    : QList<SpotMarketProviderInfo>(other)
{ }

QVariant SpotMarketProviderInfos::get(int index) const
{
    return gadgetListGet(*this, index);
}

void SpotMarketProviderInfos::put(const QVariant &variant)
{
    gadgetListPut(*this, variant);
}

QDebug operator<<(QDebug debug, const SpotMarketProviderInfos &infos)
{
    return writeIndexedList(debug, "SpotMarketProviderInfos", infos);
}
