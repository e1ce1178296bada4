#pragma once

#include <QProxyStyle>

// The program's identity: the per-user folders, the window title and the configuration
// values that name the program derive from it.
namespace identity {

extern const char* const kOrganizationName;    // "Orlenz Ltd"
extern const char* const kOrganizationDomain;  // a build setting
extern const char* const kApplicationName;     // "Calcuvia 2.0"
extern const char* const kApplicationVersion;  // "2.0.1" debug, "2.0.2" release
extern const char* const kProductId;           // "calcuvia": configuration value AppId, log file name
extern const char* const kBundleId;            // a build setting
extern const char* const kStoreId;             // a build setting
extern const char* const kPlatform;            // "linux"

}  // namespace identity

// Sets the organisation and application identity on the application, registers std::string
// for queued signals, routes Qt's messages into the log and installs CustomStyle. Needs the
// QApplication.
void initApplicationIdentity();

// The platform style without focus rectangles.
class CustomStyle : public QProxyStyle {
public:
    CustomStyle() = default;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
