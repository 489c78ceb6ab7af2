/*
 * Runs a start-up function and turns an exception that leaves it into a box text and exit code 1.
 * RunGuarded gets the text from ApplicationErrorText, which names the type through ErrorClassName;
 * anything not derived from std::exception gets a fixed sentence.
 */
#include "StartUp.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "Errors.h"
#include "SystemText.h"

std::string ErrorClassName(const std::exception& error) {
    if (const auto* own = dynamic_cast<const lumaris::Exception*>(&error)) return own->ClassName();
    const char* name = typeid(error).name();
#if __has_include(<cxxabi.h>)
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter; when it fails,
    // the raw typeid name is returned below.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && readable) return readable.get();
#endif
    return name;
}

std::string ApplicationErrorText(const std::exception& error, const std::string& module) {
    return "Exception " + ErrorClassName(error) + " in module " + module + ".\n" +
           lumaris::MessageWithFullStop(error.what());
}

int RunGuarded(const std::function<int()>& startUp,
               const std::function<void(const std::string& text)>& showApplicationError) {
    try {
        return startUp();
    } catch (const std::exception& error) {
        showApplicationError(ApplicationErrorText(error, lumaris::DisplayPath(lumaris::ExecutablePath().filename())));
    } catch (...) {
        showApplicationError("An error of unknown type escaped the start-up.");
    }
    // Reached only after a handler has shown the error.
    return 1;
}
