/*
 * Defines the constants that name the program and hands them to Qt, which builds the per-user data
 * and cache paths from the organisation and application names, so initApplicationIdentity must run
 * before those paths are asked for.
 */
#include "application/application_identity.h"

#include <QApplication>
#include <QMetaType>

#include <string>

#include "foundation/app_logger.h"

namespace identity {

const char* const kOrganizationName = "Orlenz Ltd";
const char* const kOrganizationDomain = CALCUVIA_ORGANIZATION_DOMAIN;
const char* const kApplicationName = "Calcuvia 2.0";
#ifndef NDEBUG
const char* const kApplicationVersion = "2.0.1";
#else
const char* const kApplicationVersion = "2.0.2";
#endif
const char* const kProductId = "calcuvia";
const char* const kBundleId = CALCUVIA_BUNDLE_ID;
const char* const kStoreId = CALCUVIA_STORE_ID;
const char* const kPlatform = "linux";

}  // namespace identity

void initApplicationIdentity()
{
    QCoreApplication::setOrganizationName(identity::kOrganizationName);
    QCoreApplication::setOrganizationDomain(identity::kOrganizationDomain);
    QCoreApplication::setApplicationName(identity::kApplicationName);
    QCoreApplication::setApplicationVersion(identity::kApplicationVersion);
    // A queued signal looks its argument types up by name at run time; without this entry Qt drops
    // the call with a warning.
    qRegisterMetaType<std::string>("std::string");
    qInstallMessageHandler(qtMessageHandler);
    // QApplication takes ownership of the style.
    QApplication::setStyle(new CustomStyle);
}

void CustomStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    if (element == QStyle::PE_FrameFocusRect) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
