#include "Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleFactory>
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

// The system's style with the check box's box 13 pixels square, as Windows
// draws it, and its caption close beside it, so that the form's caption
// fits the 409 pixels it was drawn for.
class TFormStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) return 13;
        if (metric == PM_CheckBoxLabelSpacing) return 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

void InitialiseApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune Lumaris Convertor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumaris-convertor"));
    LoadFormFont();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
        dynamic_cast<TFormStyle*>(QApplication::style()) == nullptr) {
        QApplication::setStyle(new TFormStyle(QStyleFactory::create(QApplication::style()->name())));
    }
}

namespace {

// The box in the parent's font, at least as wide as the caption in a bold
// title font with room for the title bar's icon and buttons: a box sizes
// itself for its text, so a short one leaves the window manager too little
// room for the caption, which it then elides.
void FitBox(QMessageBox& box, QWidget* parent, const QString& caption) {
    if (parent != nullptr) box.setFont(parent->font());
    QFont titleFont = QGuiApplication::font();
    titleFont.setBold(true);
    const int least = QFontMetrics(titleFont).horizontalAdvance(caption) + TitleBarRoom;
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) buttons->setMinimumWidth(least);
}

}  // namespace

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    FitBox(box, parent, caption);
    box.exec();
}

bool AskQuestion(QWidget* parent, const QString& caption, const QString& text, bool yesByDefault) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    const QMessageBox::StandardButton byDefault = yesByDefault ? QMessageBox::Yes : QMessageBox::No;
    box.setDefaultButton(byDefault);
    box.setEscapeButton(byDefault);
    FitBox(box, parent, caption);
    return box.exec() == QMessageBox::Yes;
}

void ShowApplicationError(const std::string& text) {
    std::fprintf(stderr, "%s\n", QString::fromStdString(text).toLocal8Bit().constData());
    ShowMessageBox(nullptr, QMessageBox::Critical, QStringLiteral("Application Error"), QString::fromStdString(text));
}
