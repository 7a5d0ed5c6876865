#pragma once

#include <QSize>
#include <QString>

/**
 * Starts an X server of its own (Xvfb) with one screen of that size, on a display it picks
 * free, for as long as this process lives; its name (":N"), or empty with the reason.
 */
QString StartXServer(const QSize &size, QString *error);

/** Ends the X server StartXServer started, if any. */
void StopXServer();
