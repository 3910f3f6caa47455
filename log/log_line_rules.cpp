#include "log/log_line_rules.h"

#include <ctime>

namespace {
constexpr std::string_view kHttpScheme = "http://";
}

// The program's strings are UTF-8, where no byte of a multibyte character can
// start an ASCII match, so a plain byte search is the multibyte-aware search.
LogLineColour ClassifyLogLine(std::string_view message) {
    if (message.starts_with("ERROR")) {
        return LogLineColour::Error;
    }
    if (message.find(kHttpScheme) != std::string_view::npos) {
        return LogLineColour::Link;
    }
    return LogLineColour::Default;
}

std::optional<std::string> LogLineAddress(std::string_view message) {
    const auto start = message.find(kHttpScheme);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(message.substr(start));
}

std::string LogOpenAddressQuestion(std::string_view address) {
    std::string text = "ブラウザで下記のURLを開きます\n\n";
    text += address;
    return text;
}

std::string FormatLogTime(std::int64_t time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    char buffer[256];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, length);
}
