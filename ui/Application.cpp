#include "Application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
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

void InitialiseApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune Lumaris Convertor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumaris-convertor"));
    // The form's font is Tahoma; where it is missing, take a sans of similar
    // width so that the captions fit their controls.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Verdana"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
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

namespace {

int ShowApplicationError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    QMessageBox::critical(nullptr, QStringLiteral("Application Error"), text, QMessageBox::Ok);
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
