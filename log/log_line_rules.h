#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the log pane shows and offers a line. Kept apart from the widget so the
// rules are tested without a display.
enum class LogLineColour { Default, Error, Link };

// RGB values the pane draws with.
inline constexpr std::uint32_t kLogErrorRgb = 0xF00000;  // RGB(240, 0, 0)
inline constexpr std::uint32_t kLogLinkRgb = 0x0000F0;   // RGB(0, 0, 240)

// A line that begins with "ERROR" is an error even when it also carries an
// address; otherwise a line containing "http://" is a link.
LogLineColour ClassifyLogLine(std::string_view message);

// The address a double click offers: from the first "http://" to the end of the
// line, unchanged. Lines with only https addresses offer nothing.
std::optional<std::string> LogLineAddress(std::string_view message);

// The question shown before the address is opened in the browser.
std::string LogOpenAddressQuestion(std::string_view address);

// Column 0's text: local time as "%Y-%m-%d %H:%M:%S".
std::string FormatLogTime(std::int64_t time);
