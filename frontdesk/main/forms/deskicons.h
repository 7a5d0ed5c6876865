#pragma once

#include <QIcon>
#include <QSize>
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
    /** The place of one desk in the dining room: its picture over a caption of two lines. */
    static constexpr QSize tileGrid {168, 150};
    /** The tile inside its place; every tile is as large, whatever its caption. */
    static constexpr QSize tileSize {160, 144};

    DeskIcons();
    /** The picture of a state; the free one for an unknown code. */
    const QIcon &icon(int flag) const;

private:
    QVector<QIcon> m_icons;
};
