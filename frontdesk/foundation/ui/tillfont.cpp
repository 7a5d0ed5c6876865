/*
 * Switches the application's default font family, keeping its other attributes.
 */
#include "tillfont.h"

#include <QFont>
#include <QGuiApplication>

void UseTillFont()
{
    QFont font = QGuiApplication::font();
    font.setFamily(QStringLiteral("Noto Sans CJK SC"));
    QGuiApplication::setFont(font);
}
