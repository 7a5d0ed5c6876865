#pragma once

#include <QSize>
#include <QStringList>

/** The size boxes ("双屏宽度", "双屏高度") of the menus that open the customer second screen. */
namespace SecondScreenSize {

QStringList widths(); // "640" ... "1920"
QStringList heights(); // "480" ... "1080"
/** The chosen size; an empty or unknown width is 800, an empty or unknown height 600. */
QSize chosen(const QString &width, const QString &height);

} // namespace SecondScreenSize
