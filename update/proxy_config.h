#pragma once

#include <functional>
#include <optional>
#include <string>

// The desktop's proxy configuration for the current user, in the shape the
// proxy choice works on.
struct ProxyConfig {
    bool autoDetect = false;    // find a proxy automatically (WPAD)
    std::string autoConfigUrl;  // a proxy auto-configuration script, or empty
    // "host:port" for every scheme, or per scheme "http=host:port;https=host:port".
    std::string proxy;
    // ";"-separated host patterns ("*" and "?" wildcards) that go direct.
    std::string proxyBypass;
};

// The automatic step: the proxy list a script or detection names for `url`,
// or empty when it names none (or says "direct").
using AutomaticProxyResolver = std::function<std::string(const std::string& url, bool autoDetect,
                                                         const std::string& autoConfigUrl)>;

// The proxy to use for `url` as a proxy list ("host:port", possibly several
// separated by blanks or ";"), or empty for a direct connection. An automatic
// answer wins; when it finds nothing the manual settings apply.
std::string FindProxyForUrl(const std::string& url, const ProxyConfig& config,
                            const AutomaticProxyResolver& automatic);

// The same with the desktop's configuration (ReadProxyConfig) and libproxy as
// the automatic step. Empty when no configuration can be read.
std::string FindProxyForUrl(const std::string& url);

// Case-insensitive wildcard match of a whole text: "*" any run, "?" one character.
bool MatchesWildcard(const std::string& text, const std::string& pattern);

// Reads one environment variable (nothing when unset).
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
// Reads one GNOME proxy key, e.g. ("org.gnome.system.proxy", "mode"), as
// gsettings prints it ("'manual'", "8080", "['localhost', '::1']"); nothing
// when it cannot be read.
using GSettingsLookup =
    std::function<std::optional<std::string>(const std::string& schema, const std::string& key)>;

// The configuration from the http_proxy / https_proxy / no_proxy variables
// (or their upper-case forms) when any proxy variable is set, else from the
// GNOME proxy settings when they name a manual or automatic proxy. Nothing
// when neither names a proxy.
std::optional<ProxyConfig> ProxyConfigFrom(const EnvironmentLookup& environment,
                                           const GSettingsLookup& gsettings);

// ProxyConfigFrom over the real environment and, where the gsettings command
// exists, the real GNOME settings.
std::optional<ProxyConfig> ReadProxyConfig();

// The automatic step through libproxy, which reads the desktop's script or
// detection setting itself.
std::string LibproxyResolve(const std::string& url, bool autoDetect,
                            const std::string& autoConfigUrl);
