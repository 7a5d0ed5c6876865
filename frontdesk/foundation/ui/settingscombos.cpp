/*
 * Builds the non-editable, touch-high settings drop-downs and selects an item by index, falling
 * back to the first item.
 */
#include "settingscombos.h"

#include "formwidgets.h"

#include <QComboBox>

namespace SettingsCombos {

QComboBox *make(const char *name, const QStringList &items)
{
    auto *combo = named(new QComboBox, name);
    combo->setEditable(false);
    combo->addItems(items);
    combo->setMinimumHeight(touchHeight);
    combo->setCurrentIndex(0);
    return combo;
}

QStringList noYes()
{
    return {QStringLiteral("否"), QStringLiteral("是")};
}

void select(QComboBox *combo, int index)
{
    // With "否", "是", an index of 2 or -1 selects "否".
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

} // namespace SettingsCombos
