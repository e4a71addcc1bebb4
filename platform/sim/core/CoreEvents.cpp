/*
 * Stores caught exceptions and formatted event messages so that they can be read back as
 * snapshots. The three exception loggers pass through Log, which also prints to stderr outside
 * tests. LogCoreEvent and xHandleNonXraiseException only store, each in a recorder of its own.
 */
#include "core/CoreEvents.h"

#include <cstdarg>
#include <cstdio>

#include "core/XError.h"
#include "qelsim/CoreEvents.h"

#include "sim/Recorder.h"

namespace {

qelsim::detail::Recorder<qelsim::CoreEvent> g_events;
qelsim::detail::Recorder<qelsim::NonXraiseException> g_nonXraise;
qelsim::detail::Recorder<qelsim::CoreEventMessage> g_messages;

const char* KindName(qelsim::CoreEventKind kind) {
    switch (kind) {
        case qelsim::CoreEventKind::XError:
            return "XError";
        case qelsim::CoreEventKind::StdException:
            return "std::exception";
        case qelsim::CoreEventKind::UnknownException:
            return "unknown exception";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

void Log(qelsim::CoreEventKind kind, std::string text, const char* file, int32_t line) {
    // A null file becomes an empty string here, since std::string cannot be built from null.
    qelsim::CoreEvent event{kind, std::move(text), file ? file : "", line};
    if (!qelsim::InTest()) {
        std::fprintf(stderr, "core event: caught %s at %s:%d: %s\n", KindName(kind),
                     event.file.c_str(), int(line), event.text.c_str());
    }
    // Has to come after the print, which still reads the event that is moved from here.
    g_events.Add(std::move(event));
}

}  // namespace

void LogCoreEventXError(const XError& error, const char* file, int32_t line) {
    Log(qelsim::CoreEventKind::XError, error.ExpandText(false), file, line);
}

void LogCoreEventStdException(const std::exception& exception, const char* file, int32_t line) {
    Log(qelsim::CoreEventKind::StdException, exception.what(), file, line);
}

void LogCoreEventUnknownException(const char* file, int32_t line) {
    Log(qelsim::CoreEventKind::UnknownException, "", file, line);
}

void LogCoreEvent(int32_t category, int32_t level, const char* format, ...) {
    // Longer messages are cut to 1023 characters, as vsnprintf keeps the last place for the
    // terminator.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_messages.Add({category, level, text});
}

void xHandleNonXraiseException(const char* file, int32_t line) {
    g_nonXraise.Add({file ? file : "", line});
}

namespace qelsim {

std::vector<CoreEvent> CoreEvents() { return g_events.Snapshot(); }
std::vector<NonXraiseException> NonXraiseExceptions() { return g_nonXraise.Snapshot(); }
std::vector<CoreEventMessage> CoreEventMessages() { return g_messages.Snapshot(); }

}  // namespace qelsim
