// A task's endpoint is all the worker connects with: its URL, its
// credentials and its proxy.

#include "transfer/engine_fixture.h"
#include "transfer/transfer_thread.h"

namespace {

using namespace enginetest;

bool HasHeader(const std::string& head, const std::string& line) {
    return (head + "\r\n").find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST_F(EngineTest, AListingGoesThroughTheEndpointsProxyWithBothLogins) {
    CannedHttpServer* self = nullptr;
    // Stands in for the proxy and, behind it, the server of a host that does
    // not resolve: it asks for the proxy's login, then for the server's.
    CannedHttpServer proxy([&](const std::string& method, const std::string&) {
        const std::string head = self->Heads().back();
        // "pu:pp" and "du:dp" in Base64.
        if (!HasHeader(head, "Proxy-Authorization: Basic cHU6cHA=")) {
            return CannedReply(407, "Proxy Authentication Required", "", "",
                               "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
        }
        if (!HasHeader(head, "Authorization: Basic ZHU6ZHA=")) {
            return CannedReply(401, "Unauthorized", "", "",
                               "WWW-Authenticate: Basic realm=\"dav\"\r\n");
        }
        if (method == "PROPFIND") {
            return MultiStatus(Member("/f/", true) + Member("/f/a.txt", false));
        }
        return CannedReply(200, "OK", "", "");
    });
    self = &proxy;
    ASSERT_TRUE(proxy.IsRunning());

    Task task =
        MakeTask(TaskKind::ChangeFolder, "http://dav.invalid:8080/f/", {Entry("/f/", true)});
    task.endpoint.username = "du";
    task.endpoint.password = "dp";
    task.endpoint.proxy = webdav::Proxy{"127.0.0.1", proxy.Port(), "pu", "pp"};
    Finished done = Run(task);

    EXPECT_FALSE(done.cancelled);
    EXPECT_EQ(done.task.failure.kind, webdav::FailureKind::None);
    ASSERT_EQ(done.task.destinations.size(), 1u);
    EXPECT_EQ(done.task.destinations[0].GetPath(), "/f/a.txt");
    EXPECT_EQ(proxy.Requests().back(), "PROPFIND http://dav.invalid:8080/f/");
}

}  // namespace
