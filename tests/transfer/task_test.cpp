/*
 * Checks that each task kind has a fixed numeric value and a display label, that out-of-range
 * values get the unknown label, that the window message numbers are pinned, and that a default
 * Task starts empty while a copied Task keeps its own sources and endpoint.
 */
#include "transfer/task.h"

#include <gtest/gtest.h>

#include <string>

#include "transfer/messages.h"

TEST(TaskKindTest, LabelsAndValues) {
    struct Case {
        int value;
        TaskKind kind;
        const char* label;
    };
    // The values run from 0 to 8 with no gaps. Each label is checked both from the enumerator and
    // from the raw integer cast back, so a stored number maps to the same label.
    const Case cases[] = {
        {0, TaskKind::Unknown, "不明"},
        {1, TaskKind::Download, "ダウンロード"},
        {2, TaskKind::Upload, "アップロード"},
        {3, TaskKind::Move, "移動"},
        {4, TaskKind::Copy, "コピー"},
        {5, TaskKind::ChangeFolder, "フォルダ移動"},
        {6, TaskKind::Open, "オープン"},
        {7, TaskKind::Delete, "削除"},
        {8, TaskKind::MakeFolder, "フォルダ作成"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.kind), c.value);
        EXPECT_STREQ(TaskKindLabel(c.kind), c.label) << c.value;
        EXPECT_STREQ(TaskKindLabel(static_cast<TaskKind>(c.value)), c.label);
    }
    // A value from a damaged record reads as unknown rather than as garbage.
    EXPECT_STREQ(TaskKindLabel(static_cast<TaskKind>(9)), "不明");
    // A value below the range falls back to the unknown label just as a value above it does.
    EXPECT_STREQ(TaskKindLabel(static_cast<TaskKind>(-1)), "不明");
}

TEST(TaskKindTest, MessageNumbers) {
    // Each message number is pinned to an exact value.
    EXPECT_EQ(WM_TASK_DONE, 0x8003u);
    EXPECT_EQ(WM_SHOW_TASK_MANAGER, 0x8001u);
    EXPECT_EQ(WM_TASK_MANAGER_CLOSED, 0x8002u);
}

TEST(TaskTest, DefaultAndCopy) {
    Task task;
    EXPECT_EQ(task.kind, TaskKind::Unknown);
    EXPECT_TRUE(task.id.empty());
    EXPECT_EQ(task.openWithTool, 0);
    EXPECT_TRUE(task.sources.empty());
    EXPECT_TRUE(task.destinations.empty());
    EXPECT_TRUE(task.endpoint.url.empty());
    EXPECT_EQ(task.endpoint.proxy.port, 0);

    task.kind = TaskKind::Open;
    task.openWithTool = 1;
    task.endpoint.url = "http://127.0.0.1:8080/dav/";
    task.endpoint.proxy.host = "proxy";
    webdav::Resource remote;
    remote.SetPath("/dav/a.txt");
    task.sources.push_back(remote);

    // Changing the original's source after the copy leaves the copy's path as it was, so the copy
    // holds its sources by value.
    Task copy = task;
    task.sources[0].SetPath("/changed");
    EXPECT_EQ(copy.kind, TaskKind::Open);
    EXPECT_EQ(copy.openWithTool, 1);
    EXPECT_EQ(copy.endpoint.url, "http://127.0.0.1:8080/dav/");
    EXPECT_EQ(copy.endpoint.proxy.host, "proxy");
    ASSERT_EQ(copy.sources.size(), 1u);
    EXPECT_EQ(copy.sources[0].GetPath(), "/dav/a.txt");
}
