#pragma once

#include <QStringList>

class QComboBox;

/** The drop-down lists of the settings forms: fixed items, a finger high, nothing typed. */
namespace SettingsCombos {

QComboBox *make(const char *name, const QStringList &items);
/** "否", "是". */
QStringList noYes();
/** Selects the item of that index; an index the list lacks selects the first item. */
void select(QComboBox *combo, int index);

} // namespace SettingsCombos
