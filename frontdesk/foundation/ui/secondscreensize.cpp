/*
 * Supplies the fixed width and height choices for the second-screen boxes and turns the chosen
 * texts into a size.
 */
#include "secondscreensize.h"

namespace SecondScreenSize {

QStringList widths()
{
    return {QStringLiteral("640"),  QStringLiteral("800"),  QStringLiteral("1024"),
            QStringLiteral("1152"), QStringLiteral("1280"), QStringLiteral("1360"),
            QStringLiteral("1400"), QStringLiteral("1440"), QStringLiteral("1600"),
            QStringLiteral("1680"), QStringLiteral("1920")};
}

QStringList heights()
{
    return {QStringLiteral("480"),  QStringLiteral("600"), QStringLiteral("720"),
            QStringLiteral("768"),  QStringLiteral("800"), QStringLiteral("864"),
            QStringLiteral("900"),  QStringLiteral("960"), QStringLiteral("1024"),
            QStringLiteral("1050"), QStringLiteral("1080")};
}

QSize chosen(const QString &width, const QString &height)
{
    const QString w = width.trimmed();
    const QString h = height.trimmed();
    // Both texts are trimmed first, so " 1024 " counts. Each side falls back on its own: ("1000",
    // "768") gives 800 × 768.
    return {widths().contains(w) ? w.toInt() : 800, heights().contains(h) ? h.toInt() : 600};
}

} // namespace SecondScreenSize
