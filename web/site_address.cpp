/*
 * Builds the vendor site's addresses from one base address with no trailing slash. The base comes
 * from the environment when set, or else from the build-time default.
 */
#include "web/site_address.h"

#include <QtGlobal>

namespace rivavez::web {

namespace {

QString withoutTrailingSlashes(QString s)
{
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

} // namespace

QString builtInSiteUrl()
{
    return withoutTrailingSlashes(QStringLiteral(RIVAVEZ_SITE_URL_DEFAULT));
}

QString siteUrl()
{
    // An address of only whitespace counts as unset, so the build-time address is used.
    const QString fromEnvironment = qEnvironmentVariable("RIVAVEZ_SITE_URL").trimmed();
    if (!fromEnvironment.isEmpty())
        return withoutTrailingSlashes(fromEnvironment);
    return builtInSiteUrl();
}

QUrl versionFileUrl(const QString &site, const QString &version)
{
    return QUrl(site + QStringLiteral("/new/soft/ruzizuz_aviredo/") + version + QStringLiteral(".txt"));
}

QUrl bannerListUrl(const QString &site)
{
    const QUrl base(site);
    QUrl list;
    list.setScheme(QStringLiteral("http"));
    list.setHost(base.host());
    if (base.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        list.setPort(base.port());
    list.setPath(QStringLiteral("/banner/vivezi_dozozed/banner.txt"));
    return list;
}

QUrl helpPageUrl(const QString &site)
{
    return QUrl(site + QStringLiteral("/new/rivavez-help.php"));
}

QUrl startPageUrl(const QString &site)
{
    return QUrl(site + QStringLiteral("/new/rivavez-start.php"));
}

} // namespace rivavez::web
