#pragma once

#include <QSize>
#include <QString>

/**
 * Starts an X server of its own (Xvfb) with one screen of that size, on a display it picks
 * free, for as long as this process lives; its name (":N"), or empty with the reason.
 */
QString StartXServer(const QSize &size, QString *error);

/**
 * Splits the X server's screen into the till's screen of that size on the left, the primary
 * one, and a guests' screen right of it (RandR monitors), as a till with a customer display
 * has them; false with the reason.
 */
bool SplitForGuestScreen(const QString &display, const QSize &till, QString *error);

/** Ends the X server StartXServer started, if any. */
void StopXServer();
