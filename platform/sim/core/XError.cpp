#include "core/XError.h"

#include <cstdio>
#include <cstring>

XError::XError(std::string code) : m_code(std::move(code)) {}

XError::XError(std::string code, const XError& cause) : m_code(std::move(code)) { Chain(cause); }

XError::XError(const XError& other)
    : m_code(other.m_code),
      m_params(other.m_params),
      m_next(other.m_next ? std::make_unique<XError>(*other.m_next) : nullptr) {}

XError& XError::operator=(const XError& other) {
    if (this != &other) {
        XError copy(other);
        *this = std::move(copy);
    }
    return *this;
}

XError::~XError() = default;

XError& XError::AddParam(std::string_view spec, const char* value) {
    return AddParam(spec, std::string_view(value ? value : "(null)"));
}

XError& XError::AddParam(std::string_view spec, std::string_view value) {
    m_params.push_back({std::string(spec), std::string(value)});
    return *this;
}

XError& XError::AddParam(std::string_view spec, int32_t value) {
    return AddParam(spec, std::string_view(std::to_string(value)));
}

XError& XError::AddParam(std::string_view spec, uint32_t value) {
    return AddParam(spec, std::string_view(std::to_string(value)));
}

XError& XError::AddParam(std::string_view spec, int64_t value) {
    return AddParam(spec, std::string_view(std::to_string(value)));
}

XError& XError::AddParam(std::string_view spec, uint64_t value) {
    return AddParam(spec, std::string_view(std::to_string(value)));
}

XError& XError::AddParam(std::string_view spec, const void* value) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", value);
    return AddParam(spec, std::string_view(text));
}

const std::string* XError::FindParam(std::string_view spec) const {
    for (const auto& param : m_params) {
        if (param.spec == spec) return &param.value;
    }
    return nullptr;
}

XError& XError::Chain(const XError& cause) {
    XError* last = this;
    while (last->m_next) last = last->m_next.get();
    last->m_next = std::make_unique<XError>(cause);
    return *this;
}

bool XError::FindCode(std::string_view code) const {
    for (const XError* e = this; e; e = e->m_next.get()) {
        if (e->m_code == code) return true;
    }
    return false;
}

namespace {

std::string ExpandOne(const XError& e) {
    std::string text = e.GetCode();
    const char* separator = " (";
    for (const auto& param : e.GetParams()) {
        auto space = param.spec.find(' ');
        text += separator;
        text += space == std::string::npos ? param.spec : param.spec.substr(space + 1);
        text += '=';
        text += param.value;
        separator = ", ";
    }
    if (!e.GetParams().empty()) text += ')';
    return text;
}

}  // namespace

std::string XError::ExpandText(bool topLevelOnly) const {
    std::string text = ExpandOne(*this);
    if (topLevelOnly) return text;
    for (const XError* e = m_next.get(); e; e = e->m_next.get()) {
        text += '\n';
        text += ExpandOne(*e);
    }
    return text;
}

void XError::ExpandString(char (&buffer)[256], bool topLevelOnly) const {
    const std::string text = ExpandText(topLevelOnly);
    size_t n = std::min(text.size(), sizeof buffer - 1);
    // Back off over UTF-8 continuation bytes so no character is cut in half.
    if (n < text.size()) {
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void operator+(const XError& error) { throw error; }

void xraisexerror(const XError& error) { throw error; }

namespace {
thread_local const XError* t_currentException = nullptr;
}

StSetCurrentException::StSetCurrentException(const XError& error) : m_previous(t_currentException) {
    t_currentException = &error;
}

StSetCurrentException::~StSetCurrentException() { t_currentException = m_previous; }

const XError* StSetCurrentException::Current() { return t_currentException; }
