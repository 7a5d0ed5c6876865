/*
 * Maps a desk's Flag code to the word stored in Status; any code outside 0 to 4 gives an empty
 * string.
 */
#include "deskstate.h"

namespace DeskState {

QString statusText(int flag)
{
    switch (flag) {
    case Free:
        return QStringLiteral("空闲");
    case Occupied:
        return QStringLiteral("占用");
    case Reserved:
        return QStringLiteral("预定");
    case Disabled:
        return QStringLiteral("停用");
    case Paid:
        return QStringLiteral("结账");
    }
    return QString();
}

} // namespace DeskState
