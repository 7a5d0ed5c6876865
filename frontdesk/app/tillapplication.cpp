#include "tillapplication.h"

#include <frontdesk/foundation/ui/messageboxes.h>

#include <common/untPublicConst.h>
#include <platform/money/money.h>

#include <QPixmapCache>

bool DeliverGuarded(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const MoneyRangeError &) {
        // A form that forgot to check an amount must not take the whole till down with it.
        ShowMessageBox(QStringLiteral("金额超出范围,本次操作没有完成！"), GstrMsgCaption);
        return false;
    }
}

void LimitPixmapCache()
{
    // The style's looks of the screens in use fit in far less than Qt's 10 MB default, which a
    // till would otherwise fill with looks of screens long closed.
    QPixmapCache::setCacheLimit(tillPixmapCacheKb);
}

TillApplication::TillApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    LimitPixmapCache();
}

bool TillApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}
