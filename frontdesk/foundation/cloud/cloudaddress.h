#pragma once

#include <QString>

class QUrl;

/*
 * Which addresses the till speaks to in plain http. The cloud carries the store account, the
 * cashiers' password digests and member cards: plain http is for this machine only, unless
 * till.conf says Cloud/AllowPlainHttp=1 (a site whose cloud has no https yet).
 */

/** "localhost" or a loopback address (127.0.0.0/8, ::1). */
bool isLoopbackHost(const QString &host);

/**
 * Why the cloud must not be called at the address (an http address off this machine without
 * the setting); empty when it may be.
 */
QString cloudAddressRefusal(const QUrl &url);

/**
 * At each start: when the setting lets the cloud's plain http address off this machine
 * through, logs a warning and returns its text; empty otherwise.
 */
QString WarnAboutPlainHttpCloud();
