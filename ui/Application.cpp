#include "Application.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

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

void ShowApplicationError(const std::string& text) {
    std::fprintf(stderr, "%s\n", QString::fromStdString(text).toLocal8Bit().constData());
    ShowErrorBox(nullptr, QStringLiteral("Application Error"), QString::fromStdString(text));
}
