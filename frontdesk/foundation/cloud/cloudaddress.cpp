/*
 * Decides whether the cloud may be reached over plain http. Only https or a loopback host passes,
 * unless the till setting Cloud/AllowPlainHttp is "1" or "true". While that setting lets a
 * plain-http address through, a start-up warning names the address.
 */
#include "cloudaddress.h"

#include <common/tillsettings.h>
#include <common/untPublicConst.h>

#include <QDebug>
#include <QHostAddress>
#include <QUrl>

namespace {

const QString allowKey = QStringLiteral("Cloud/AllowPlainHttp");

bool plainHttpAllowed()
{
    // Spaces and case are ignored: " TRUE " allows plain http, while "yes" or a missing key does
    // not.
    const QString value = TillSettings::value(allowKey, QString()).trimmed().toLower();
    return value == QLatin1String("1") || value == QLatin1String("true");
}

bool isPlainHttpOffThisMachine(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        && !isLoopbackHost(url.host());
}

} // namespace

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // A host that is not an IP address gives a null QHostAddress and counts as off this machine,
    // so localhost is the only name that passes.
    return !address.isNull() && address.isLoopback();
}

QString cloudAddressRefusal(const QUrl &url)
{
    if (!isPlainHttpOffThisMachine(url) || plainHttpAllowed())
        return QString();
    // User info and query are dropped from the address before it is shown in the message.
    return QStringLiteral("云端服务器地址 %1 未加密(http)，只允许https或本机地址 (till.conf %2)")
        .arg(url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString(), allowKey);
}

QString WarnAboutPlainHttpCloud()
{
    const QUrl services(GstrServicesBaseUrl());
    if (!isPlainHttpOffThisMachine(services) || !plainHttpAllowed())
        return QString();
    const QString text = QStringLiteral("the cloud at %1 is reached over plain http (%2): "
                                        "the store account, password digests and member cards "
                                        "cross the network unencrypted")
                             .arg(services.adjusted(QUrl::RemoveUserInfo).toString(), allowKey);
    qWarning().noquote() << text;
    return text;
}
