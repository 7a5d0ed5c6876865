#include "tillapplication.h"

#include <frontdesk/foundation/ui/messageboxes.h>

#include <common/untPublicConst.h>
#include <platform/money/money.h>

#include <QPixmapCache>

#include <malloc.h>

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

void KeepOneMallocArena()
{
#ifdef __GLIBC__
    // A thread of its own gets an arena of its own, whose free top malloc_trim never gives
    // back and which the database's large trim threshold lets grow to 8 MB: the upload cycle's
    // thread left a few MB there each time. The till's other threads allocate little, so
    // sharing the one heap costs them nothing that shows.
    mallopt(M_ARENA_MAX, 1);
#endif
}

namespace {

// QApplication's platform plugin starts the display's reader thread.
int &beforeTheFirstThread(int &argc)
{
    KeepOneMallocArena();
    return argc;
}

} // namespace

TillApplication::TillApplication(int &argc, char **argv)
    : QApplication(beforeTheFirstThread(argc), argv)
{
    LimitPixmapCache();
}

bool TillApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}
