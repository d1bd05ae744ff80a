/*
 * Answers questions about the process's surroundings for the rest of the library: the user's
 * language, the presence of a system log socket, and headless mode. The language code sits in one
 * file-level buffer that a later call may rewrite. The socket test is made once and its answer
 * decides whether logToSystem sends or drops a text, while the headless variable is read anew on
 * each call.
 */
#include "app/KernelUtils.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <syslog.h>

namespace {

char g_language[3] = {'e', 'n', '\0'};

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The first preferred language of the POSIX locale variables: the first entry
// of LANGUAGE's colon-separated list, else LC_ALL, LC_MESSAGES, LANG.
const char* preferredLanguage()
{
    // LANGUAGE itself must stay unchanged, so its first entry is copied here: "de_DE:en" gives
    // "de_DE". The next call on the same thread overwrites it, and an entry longer than 63 bytes
    // is cut.
    static thread_local char first[64];
    const char* language = std::getenv("LANGUAGE");
    if (language && *language) {
        size_t n = std::strcspn(language, ":");
        n = n < sizeof first - 1 ? n : sizeof first - 1;
        std::memcpy(first, language, n);
        first[n] = '\0';
        return first;
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return v;
    }
    return nullptr;
}

} // namespace

const char* systemLanguage()
{
    const char* id = preferredLanguage();
    // The length test comes first because id[0] to id[4] are read below. "C" or "de" leaves the
    // buffer as it was, while "de_DE.UTF-8" passes and gives "de".
    if (!id || std::strlen(id) < 5)
        return g_language;
    if (isLower(id[0]) && isLower(id[1]) && id[2] == '_' && isUpper(id[3]) && isUpper(id[4])) {
        g_language[0] = id[0];
        g_language[1] = id[1];
        g_language[2] = '\0';
    }
    return g_language;
}

bool systemLogAvailable()
{
    static const bool available = [] {
        struct stat st;
        return ::stat("/dev/log", &st) == 0 && S_ISSOCK(st.st_mode);
    }();
    return available;
}

void logToSystem(const char* text)
{
    if (!text || !systemLogAvailable())
        return;
    ::syslog(LOG_USER | LOG_INFO, "%s", text);
}

namespace Pelor {

const QLoggingCategory& logCategory()
{
    static const QLoggingCategory* category = new QLoggingCategory("lib.kernel");
    return *category;
}

} // namespace Pelor

bool Pelor::headlessRun()
{
    const char* value = std::getenv("PELOR_HEADLESS");
    // Only the exact text "0" switches the mode off again; "00" or "no" switches it on.
    return value && value[0] && !(value[0] == '0' && value[1] == 0);
}
