#include "app/browser/ui/KQCVTVDelegate.h"

#include "app/core/GeneralModel.h"

void KQCVTVDelegate::trashOrPutBack(const QSet<KQProviderItem>& items)
{
    GeneralModel::shared().trashOrPutBack(items);
}
