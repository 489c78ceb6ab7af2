#include "Application.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "Errors.h"

namespace {

// Wine's Tahoma, as Debian's fonts-wine installs it outside the system's font
// folders: it has Tahoma's metrics, so the captions fit as designed.
constexpr const char* WineTahoma[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};

void LoadFormFont() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) return;
    for (const char* file : WineTahoma) QFontDatabase::addApplicationFont(QString::fromUtf8(file));
    // Without any Tahoma, take a sans of similar width.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Verdana"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
}

}  // namespace

void InitialiseApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune Lumaris Convertor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumaris-convertor"));
    LoadFormFont();
}

QString ErrorClassName(const std::exception& error) {
    if (const auto* own = dynamic_cast<const lumaris::Exception*>(&error)) return QString::fromUtf8(own->ClassName());
    const char* name = typeid(error).name();
#if __has_include(<cxxabi.h>)
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && readable) return QString::fromUtf8(readable.get());
#endif
    return QString::fromUtf8(name);
}

QString ApplicationErrorText(const std::exception& error) {
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QStringLiteral("Exception %1 in module %2.\n%3")
        .arg(ErrorClassName(error), module, QString::fromStdString(lumaris::MessageWithFullStop(error.what())));
}

void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    // The box sizes itself for its text, so a short one leaves the window
    // manager too little room for the caption, which it then elides. The box
    // is at least as wide as the caption in a bold title font, with room for
    // the title bar's icon and buttons.
    QFont titleFont = QGuiApplication::font();
    titleFont.setBold(true);
    const int least = QFontMetrics(titleFont).horizontalAdvance(caption) + TitleBarRoom;
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) buttons->setMinimumWidth(least);
    box.exec();
}

namespace {

int ShowApplicationError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    ShowErrorBox(nullptr, QStringLiteral("Application Error"), text);
    return 1;
}

}  // namespace

int RunGuarded(const std::function<int()>& startUp) {
    try {
        return startUp();
    } catch (const std::exception& error) {
        return ShowApplicationError(ApplicationErrorText(error));
    } catch (...) {
        return ShowApplicationError(QStringLiteral("An error of unknown type escaped the start-up."));
    }
}
