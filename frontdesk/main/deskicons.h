#pragma once

#include <QIcon>
#include <QVector>

/**
 * imglstDeskstate: the five 82x82 desk pictures, index = zzgl.Flag (0 free, 1 occupied,
 * 2 reserved, 3 disabled, 4 paid). Free and disabled are light-grey tiles; the others carry an
 * orange mark. Each tile names its state, so a cashier reads it across the room.
 */
class DeskIcons
{
public:
    static constexpr int size = 82;

    DeskIcons();
    /** The picture of a state; the free one for an unknown code. */
    const QIcon &icon(int flag) const;

private:
    QVector<QIcon> m_icons;
};
