/*
 * Tests both halves of proxy selection. ProxyConfigFrom builds a ProxyConfig from environment
 * variables and falls back to GNOME's gsettings. FindProxyForUrl then picks the proxy string for
 * one URL from that config. Both functions take their outside inputs as callables, so each case
 * supplies fixed maps or answers and checks the result, including how often the automatic resolver
 * ran. The last test joins the two: a no_proxy entry read from the environment must bypass the
 * domain and its hosts.
 */
#include "update/proxy_config.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// The brace initialisers fill config in the order autoDetect, script URL, manual proxy list,
// bypass list.
struct ProxyCase {
    const char* name;
    ProxyConfig config;
    const char* url;
    const char* automaticAnswer;  // what the fake automatic step finds
    // The proxy string FindProxyForUrl must return; empty means go direct.
    const char* expected;
};

TEST(FindProxyForUrl, ChoosesByTheManualListBypassAndAutomaticAnswer) {
    // A list without = applies whole to every scheme. With =, pieces split by ; map a
    // case-sensitive scheme to its proxy, which stops at a second =. Bypass patterns match the
    // host without its port, case-insensitively, with * and ? wildcards; <local> and empty pieces
    // match nothing. An automatic answer, when asked for, wins over the manual list and ignores
    // the bypass.
    const std::vector<ProxyCase> cases = {
        {"nothing configured", {}, "http://a.example/", "", ""},
        {"list without = is used whole, several proxies too",
         {false, "", "p1:8080 p2:8080", ""},
         "https://a.example/",
         "",
         "p1:8080 p2:8080"},
        {"per scheme: http",
         {false, "", "http=hp:80;https=sp:443", ""},
         "http://a.example/",
         "",
         "hp:80"},
        {"per scheme: https",
         {false, "", "http=hp:80;https=sp:443", ""},
         "https://a.example/",
         "",
         "sp:443"},
        {"only an https proxy: http goes direct",
         {false, "", "https=sp:443", ""},
         "http://a.example/",
         "",
         ""},
        {"scheme names are case-sensitive",
         {false, "", "HTTP=hp:80", ""},
         "http://a.example/",
         "",
         ""},
        {"a second = ends the proxy",
         {false, "", "http=hp:80=junk", ""},
         "http://a.example/",
         "",
         "hp:80"},
        {"pieces without = and empty pieces are skipped",
         {false, "", ";bogus;;http=hp:80", ""},
         "http://a.example/",
         "",
         "hp:80"},
        {"leading * bypass matches the domain's hosts",
         {false, "", "p:1", "*.corp.example"},
         "http://files.corp.example:8080/x",
         "",
         ""},
        {"leading * bypass does not match other hosts",
         {false, "", "p:1", "*.corp.example"},
         "http://corp.example.org/",
         "",
         "p:1"},
        {"bypass is case-insensitive and ? is one character",
         {false, "", "p:1", "HOST?.Example"},
         "http://host7.example/",
         "",
         ""},
        {"? needs exactly one character",
         {false, "", "p:1", "host?.example"},
         "http://host.example/",
         "",
         "p:1"},
        {"the local-addresses marker matches nothing",
         {false, "", "p:1", "<local>"},
         "http://intranet/",
         "",
         "p:1"},
        {"an empty bypass piece matches nothing",
         {false, "", "p:1", "a.example;;"},
         "http://b.example/",
         "",
         "p:1"},
        {"automatic answer wins over the manual list",
         {true, "", "p:1", ""},
         "http://a.example/",
         "auto:3128",
         "auto:3128"},
        {"automatic answer is not subject to the bypass list",
         {false, "http://wpad/p.pac", "", "*"},
         "http://a.example/",
         "auto:3128",
         "auto:3128"},
        {"automatic step finding nothing falls back to the manual list",
         {true, "http://wpad/p.pac", "http=hp:80", ""},
         "http://a.example/",
         "",
         "hp:80"},
        {"automatic step finding nothing and no manual list",
         {true, "", "", ""},
         "http://a.example/",
         "",
         ""},
    };
    for (const ProxyCase& c : cases) {
        // The resolver must run exactly once when autoDetect is on or a script URL is given, and
        // not at all otherwise, even if the manual list is empty.
        int calls = 0;
        // The fake checks that it receives the URL and both automatic settings unchanged. It
        // returns the case's answer, and an empty answer means it found nothing, so
        // FindProxyForUrl falls back to the manual list.
        AutomaticProxyResolver automatic = [&](const std::string& url, bool autoDetect,
                                               const std::string& script) {
            ++calls;
            EXPECT_EQ(url, c.url) << c.name;
            EXPECT_EQ(autoDetect, c.config.autoDetect) << c.name;
            EXPECT_EQ(script, c.config.autoConfigUrl) << c.name;
            return std::string(c.automaticAnswer);
        };
        EXPECT_EQ(FindProxyForUrl(c.url, c.config, automatic), c.expected) << c.name;
        const bool automaticWanted = c.config.autoDetect || !c.config.autoConfigUrl.empty();
        EXPECT_EQ(calls, automaticWanted ? 1 : 0) << c.name;
    }
}

struct DesktopCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::map<std::string, std::string> gsettings;  // "schema key" -> printed value
    // Whether ProxyConfigFrom should return a config at all; when false, expected is not checked.
    bool expectConfig;
    ProxyConfig expected;
};

TEST(ProxyConfigFrom, ReadsTheEnvironmentThenGnome) {
    // Values are written as gsettings prints them: strings in single quotes, numbers bare, lists
    // in brackets. The https host '' with port 0 must add no https entry to the result.
    const std::map<std::string, std::string> gnomeManual = {
        {"org.gnome.system.proxy mode", "'manual'"},
        {"org.gnome.system.proxy.http host", "'gh.example'"},
        {"org.gnome.system.proxy.http port", "3128"},
        {"org.gnome.system.proxy.https host", "''"},
        {"org.gnome.system.proxy.https port", "0"},
        {"org.gnome.system.proxy ignore-hosts", "['localhost', '127.0.0.0/8', '*.lan']"},
    };
    const std::vector<DesktopCase> cases = {
        {"nothing set", {}, {}, false, {}},
        {"http_proxy only, as a URL with credentials",
         {{"http_proxy", "http://u:pw@p.example:3128/"}},
         {},
         true,
         {false, "", "http=p.example:3128", ""}},
        {"both, upper case, with no_proxy",
         {{"HTTP_PROXY", "http://a:1"},
          {"HTTPS_PROXY", "b:2"},
          {"no_proxy", "local, .corp.example,"}},
         {},
         true,
         {false, "", "http=a:1;https=b:2", "local;*.local;corp.example;*.corp.example"}},
        {"lower case wins over upper case",
         {{"https_proxy", "http://low:1"}, {"HTTPS_PROXY", "http://up:2"}},
         {},
         true,
         {false, "", "https=low:1", ""}},
        {"an empty variable is not set", {{"http_proxy", ""}}, {}, false, {}},
        {"GNOME manual",
         {},
         gnomeManual,
         true,
         {false, "", "http=gh.example:3128", "localhost;127.0.0.0/8;*.lan"}},
        {"the environment wins over GNOME",
         {{"http_proxy", "e:1"}},
         gnomeManual,
         true,
         {false, "", "http=e:1", ""}},
        {"GNOME automatic with a script",
         {},
         {{"org.gnome.system.proxy mode", "'auto'"},
          {"org.gnome.system.proxy autoconfig-url", "'http://wpad.example/p.pac'"}},
         true,
         {false, "http://wpad.example/p.pac", "", ""}},
        {"GNOME automatic without a script detects",
         {},
         {{"org.gnome.system.proxy mode", "'auto'"},
          {"org.gnome.system.proxy autoconfig-url", "''"}},
         true,
         {true, "", "", ""}},
        {"GNOME none", {}, {{"org.gnome.system.proxy mode", "'none'"}}, false, {}},
        {"GNOME manual without hosts",
         {},
         {{"org.gnome.system.proxy mode", "'manual'"}},
         false,
         {}},
    };
    for (const DesktopCase& c : cases) {
        // A missing key answers nullopt, the same as an unset variable.
        EnvironmentLookup environment = [&](const char* name) -> std::optional<std::string> {
            auto it = c.environment.find(name);
            return it != c.environment.end() ? std::optional<std::string>(it->second)
                                             : std::nullopt;
        };
        GSettingsLookup gsettings = [&](const std::string& schema,
                                        const std::string& key) -> std::optional<std::string> {
            // Keys are the schema and key joined by one space, matching the map's keys above.
            auto it = c.gsettings.find(schema + " " + key);
            return it != c.gsettings.end() ? std::optional<std::string>(it->second) : std::nullopt;
        };
        std::optional<ProxyConfig> config = ProxyConfigFrom(environment, gsettings);
        // ASSERT ends the test at the first case whose presence is wrong, since the field checks
        // below need a config.
        ASSERT_EQ(config.has_value(), c.expectConfig) << c.name;
        if (config) {
            EXPECT_EQ(config->autoDetect, c.expected.autoDetect) << c.name;
            EXPECT_EQ(config->autoConfigUrl, c.expected.autoConfigUrl) << c.name;
            EXPECT_EQ(config->proxy, c.expected.proxy) << c.name;
            EXPECT_EQ(config->proxyBypass, c.expected.proxyBypass) << c.name;
        }
    }
    // Without the gsettings command only the environment counts.
    EXPECT_FALSE(ProxyConfigFrom([](const char*) { return std::nullopt; }, {}).has_value());
}

TEST(ProxyConfigFrom, NoProxyEntriesCoverTheDomainAndItsHosts) {
    std::optional<ProxyConfig> config = ProxyConfigFrom(
        [](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "http_proxy") {
                return "http://127.0.0.1:9";
            }
            if (std::string(name) == "no_proxy") {
                return "corp.example";
            }
            return std::nullopt;
        },
        {});
    ASSERT_TRUE(config);
    // An empty resolver is passed; the config built from the environment asks for no automatic
    // step, so it is never called.
    EXPECT_EQ(FindProxyForUrl("http://corp.example/", *config, {}), "");
    EXPECT_EQ(FindProxyForUrl("http://www.corp.example/", *config, {}), "");
    // notcorp.example shares the text but not at a dot boundary, so it goes through the proxy.
    EXPECT_EQ(FindProxyForUrl("http://notcorp.example/", *config, {}), "127.0.0.1:9");
}

}  // namespace
