// Addresses on the vendor's web site.
#pragma once

#include <QString>
#include <QUrl>

namespace rivavez::web {

// Base address of the vendor's site, scheme and host with no trailing slash. The environment
// variable RIVAVEZ_SITE_URL, when set and not empty, replaces the address chosen at build time
// (CMake cache variable RIVAVEZ_SITE_URL); trailing slashes of either are dropped, so that
// appending a path that starts with "/" never doubles the slash.
QString siteUrl();

// The address chosen at build time, whatever the environment says.
QString builtInSiteUrl();

// The version file, present on the site while `version` is still current:
// site + "/new/soft/ruzizuz_aviredo/" + version + ".txt".
QUrl versionFileUrl(const QString &site, const QString &version);

// The banner list. The site publishes it over plain http on the site's own host, whatever scheme
// the site's pages use: "http://" + host + "/banner/vivezi_dozozed/banner.txt". An explicit port
// is kept when the site address itself is http (a local mirror or a test server such as
// http://127.0.0.1:8080); the port of an https address belongs to TLS and is not carried over.
QUrl bannerListUrl(const QString &site);

// Pages the program opens in the user's browser.
QUrl helpPageUrl(const QString &site);   // site + "/new/rivavez-help.php"
QUrl startPageUrl(const QString &site);  // site + "/new/rivavez-start.php"

} // namespace rivavez::web
