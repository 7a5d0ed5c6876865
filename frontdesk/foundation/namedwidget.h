#pragma once

#include <QObject>

/** Gives a form's widget its given name (objectName), which tests find it by. */
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
