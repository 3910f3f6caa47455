// The update check's line as the log pane shows it, and the window closing
// while a check still waits for its server.
#include <gtest/gtest.h>

#include <QBrush>
#include <QTest>
#include <chrono>
#include <memory>
#include <thread>

#include "log/gui/log_list_ctrl.h"
#include "log/log.h"
#include "support/canned_http_server.h"
#include "support/gui_wait.h"
#include "support/holding_http_server.h"
#include "update/check_update_thread.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"

namespace {

const HttpProxyFinder kDirect = [](const std::string&) { return std::string(); };

TEST(CheckUpdatePane, AnAddressInTheReplyIsBlueAndOffered) {
    CannedHttpServer server([](const std::string&, const std::string&) {
        return CannedReply(200, "OK", "text/plain",
                           "新しいバージョンがあります http://mirle.invalid/download");
    });
    CLogListCtrl pane;
    pane.resize(600, 200);
    pane.show();
    Log::SetSink(&LogPaneSink, &pane);
    CheckUpdateThread check(server.Url("/program/mirle/checkversion.php"), kDirect);
    check.Start();
    EXPECT_TRUE(check.Close(std::chrono::seconds(10)));
    Log::Destroy();

    MIRLE_WAIT_UNTIL_MS((pane.model()->rowCount()) == (1), 2000);
    const QModelIndex message = pane.model()->index(0, 1);
    EXPECT_EQ(message.data().toString(),
              QStringLiteral("新しいバージョンがあります http://mirle.invalid/download"));
    EXPECT_EQ(message.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 240));

    DialogScript::QueueAnswer(QMessageBox::Cancel);
    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, pane.visualRect(message).center());
    EXPECT_EQ(MessageBox::LastText(),
              QStringLiteral("ブラウザで下記のURLを開きます\n\nhttp://mirle.invalid/download"));
}

TEST(CheckUpdatePane, TheWindowClosesPromptlyWhileTheServerStaysSilent) {
    HoldingHttpServer server;
    // The window's own order of closing: the check, then the log, then the pane.
    auto pane = std::make_unique<CLogListCtrl>();
    pane->show();
    Log::SetSink(&LogPaneSink, pane.get());
    CheckUpdateThread check(server.Url("/program/mirle/checkversion.php"), kDirect);
    check.Start();
    ASSERT_TRUE(server.WaitForRequest());

    const auto before = std::chrono::steady_clock::now();
    check.Close();
    Log::Disable();
    pane.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));

    // The reply arriving after the pane is gone must not reach it.
    server.Answer(CannedReply(200, "OK", "text/plain", "late http://mirle.invalid/"));
    for (int i = 0; i < 500 && !check.HasEnded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(check.HasEnded());
    Log::Destroy();
}

}  // namespace
