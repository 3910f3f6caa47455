#include "update/proxy_config.h"

#include <neon/ne_uri.h>
#include <proxy.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ascii.h"

namespace {

// Cuts at every separator; two separators in a row give an empty piece.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string HostOfUrl(const std::string& url) {
    ne_uri uri{};
    std::string host;
    if (ne_uri_parse(url.c_str(), &uri) == 0 && uri.host != nullptr) {
        host = uri.host;
    }
    ne_uri_free(&uri);
    return host;
}

bool MatchesFrom(const char* text, const char* pattern) {
    for (; *pattern != '\0'; ++pattern, ++text) {
        if (*pattern == '*') {
            for (const char* rest = text;; ++rest) {
                if (MatchesFrom(rest, pattern + 1)) {
                    return true;
                }
                if (*rest == '\0') {
                    return false;
                }
            }
        }
        if (*text == '\0' || (*pattern != '?' && AsciiToLower(*pattern) != AsciiToLower(*text))) {
            return false;
        }
    }
    return *text == '\0';
}

// "http://user:secret@proxy.example:3128/" -> "proxy.example:3128".
std::string ProxyHostPort(std::string value) {
    value = Trim(value);
    std::size_t scheme = value.find("://");
    if (scheme != std::string::npos) {
        value.erase(0, scheme + 3);
    }
    value = value.substr(0, value.find('/'));
    std::size_t at = value.rfind('@');
    if (at != std::string::npos) {
        value.erase(0, at + 1);
    }
    return value;
}

// no_proxy entries follow the common convention: "example.com" and
// ".example.com" cover the domain and every host below it.
std::string BypassFromNoProxy(const std::string& noProxy) {
    std::string bypass;
    for (std::string entry : Split(noProxy, ',')) {
        entry = Trim(entry);
        if (entry.starts_with("*.")) {
            entry.erase(0, 2);
        } else if (entry.starts_with('.')) {
            entry.erase(0, 1);
        }
        if (entry.empty()) {
            continue;
        }
        if (!bypass.empty()) {
            bypass += ';';
        }
        bypass += entry == "*" ? entry : entry + ";*." + entry;
    }
    return bypass;
}

// The strings of a gsettings value: "'manual'" -> {manual}, "['a', 'b']" -> {a, b}.
std::vector<std::string> QuotedStrings(const std::string& value) {
    std::vector<std::string> strings;
    for (std::size_t open = value.find('\''); open != std::string::npos;) {
        std::size_t close = value.find('\'', open + 1);
        if (close == std::string::npos) {
            break;
        }
        strings.push_back(value.substr(open + 1, close - open - 1));
        open = value.find('\'', close + 1);
    }
    return strings;
}

std::string GSettingsString(const GSettingsLookup& gsettings, const std::string& schema,
                            const std::string& key) {
    std::optional<std::string> value = gsettings(schema, key);
    if (!value) {
        return {};
    }
    std::vector<std::string> strings = QuotedStrings(*value);
    return strings.empty() ? std::string() : strings.front();
}

// "http=host:port" from one of GNOME's per-scheme proxy schemas, or empty.
std::string GnomeManualProxy(const GSettingsLookup& gsettings, const char* scheme) {
    const std::string schema = std::string("org.gnome.system.proxy.") + scheme;
    std::string host = GSettingsString(gsettings, schema, "host");
    if (host.empty()) {
        return {};
    }
    std::string port = Trim(gsettings(schema, "port").value_or(""));
    std::size_t blank = port.rfind(' ');  // "uint32 8080" on some versions
    if (blank != std::string::npos) {
        port.erase(0, blank + 1);
    }
    if (!port.empty() && port != "0") {
        host += ":" + port;
    }
    return std::string(scheme) + "=" + host;
}

std::optional<ProxyConfig> GnomeProxyConfig(const GSettingsLookup& gsettings) {
    const std::string mode = GSettingsString(gsettings, "org.gnome.system.proxy", "mode");
    ProxyConfig config;
    if (mode == "auto") {
        config.autoConfigUrl =
            GSettingsString(gsettings, "org.gnome.system.proxy", "autoconfig-url");
        config.autoDetect = config.autoConfigUrl.empty();
        return config;
    }
    if (mode != "manual") {
        return std::nullopt;
    }
    for (const char* scheme : {"http", "https"}) {
        std::string piece = GnomeManualProxy(gsettings, scheme);
        if (!piece.empty()) {
            config.proxy += (config.proxy.empty() ? "" : ";") + piece;
        }
    }
    if (config.proxy.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> ignore = gsettings("org.gnome.system.proxy", "ignore-hosts");
    for (const std::string& host : QuotedStrings(ignore.value_or(""))) {
        if (!host.empty()) {
            config.proxyBypass += (config.proxyBypass.empty() ? "" : ";") + host;
        }
    }
    return config;
}

std::optional<std::string> EnvironmentEither(const EnvironmentLookup& environment,
                                             const char* lower, const char* upper) {
    std::optional<std::string> value = environment(lower);
    if (!value || value->empty()) {
        value = environment(upper);
    }
    if (value && value->empty()) {
        value.reset();
    }
    return value;
}

bool CommandExists(const char* name) {
    const char* path = std::getenv("PATH");
    for (const std::string& folder : Split(path != nullptr ? path : "/usr/bin:/bin", ':')) {
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> RealGSettings(const std::string& schema, const std::string& key) {
    // Schema and key names are our own constants: no quoting concerns.
    const std::string command = "gsettings get " + schema + " " + key + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    int status = ::pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return Trim(output);
}

}  // namespace

bool MatchesWildcard(const std::string& text, const std::string& pattern) {
    return MatchesFrom(text.c_str(), pattern.c_str());
}

std::string FindProxyForUrl(const std::string& url, const ProxyConfig& config,
                            const AutomaticProxyResolver& automatic) {
    if ((config.autoDetect || !config.autoConfigUrl.empty()) && automatic) {
        std::string found = automatic(url, config.autoDetect, config.autoConfigUrl);
        if (!found.empty()) {
            return found;
        }
    }
    if (config.proxy.empty()) {
        return {};
    }
    if (!config.proxyBypass.empty()) {
        const std::string host = HostOfUrl(url);
        for (const std::string& piece : Split(config.proxyBypass, ';')) {
            if (!piece.empty() && MatchesWildcard(host, piece)) {
                return {};
            }
        }
    }
    if (config.proxy.find('=') == std::string::npos) {
        return config.proxy;
    }
    const bool secure = url.compare(0, 6, "https:") == 0;
    const std::string wanted = secure ? "https" : "http";
    for (const std::string& piece : Split(config.proxy, ';')) {
        std::size_t equals = piece.find('=');
        if (equals == std::string::npos || piece.compare(0, equals, wanted) != 0 ||
            equals != wanted.size()) {
            continue;
        }
        std::size_t second = piece.find('=', equals + 1);
        return piece.substr(equals + 1,
                            second == std::string::npos ? std::string::npos : second - equals - 1);
    }
    return {};
}

std::optional<ProxyConfig> ProxyConfigFrom(const EnvironmentLookup& environment,
                                           const GSettingsLookup& gsettings) {
    std::optional<std::string> http = EnvironmentEither(environment, "http_proxy", "HTTP_PROXY");
    std::optional<std::string> https = EnvironmentEither(environment, "https_proxy", "HTTPS_PROXY");
    if (!http && !https) {
        return gsettings ? GnomeProxyConfig(gsettings) : std::nullopt;
    }
    ProxyConfig config;
    if (http) {
        config.proxy = "http=" + ProxyHostPort(*http);
    }
    if (https) {
        config.proxy += (config.proxy.empty() ? "https=" : ";https=") + ProxyHostPort(*https);
    }
    std::optional<std::string> noProxy = EnvironmentEither(environment, "no_proxy", "NO_PROXY");
    if (noProxy) {
        config.proxyBypass = BypassFromNoProxy(*noProxy);
    }
    return config;
}

std::optional<ProxyConfig> ReadProxyConfig() {
    EnvironmentLookup environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    GSettingsLookup gsettings;
    if (CommandExists("gsettings")) {
        gsettings = &RealGSettings;
    }
    return ProxyConfigFrom(environment, gsettings);
}

std::string LibproxyResolve(const std::string& url, bool, const std::string&) {
    pxProxyFactory* factory = px_proxy_factory_new();
    if (factory == nullptr) {
        return {};
    }
    std::string list;
    char** proxies = px_proxy_factory_get_proxies(factory, url.c_str());
    for (char** proxy = proxies; proxy != nullptr && *proxy != nullptr; ++proxy) {
        // In order of preference; only HTTP proxies can carry our requests,
        // and a "direct://" before any of them means going direct.
        const std::string entry = *proxy;
        if (entry.rfind("http://", 0) != 0) {
            break;
        }
        list += (list.empty() ? "" : ";") + ProxyHostPort(entry);
    }
    if (proxies != nullptr) {
        px_proxy_factory_free_proxies(proxies);
    }
    px_proxy_factory_free(factory);
    return list;
}

std::string FindProxyForUrl(const std::string& url) {
    std::optional<ProxyConfig> config = ReadProxyConfig();
    if (!config) {
        return {};
    }
    return FindProxyForUrl(url, *config, &LibproxyResolve);
}
