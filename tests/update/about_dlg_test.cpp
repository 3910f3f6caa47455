/*
 * Checks the about dialog's title and its text: two non-empty lines, a blank line, then the
 * product name and version. Text with an empty version must end in the name and a space. Clicking
 * its button must accept and hide the dialog.
 */
#include "update/gui/about_dlg.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

TEST(AboutDlg, ShowsFourLinesEndingWithTheProductVersion) {
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("バージョン情報"));
    const QStringList lines = dialog.ShownText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_FALSE(lines[0].isEmpty());
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(lines[3], QStringLiteral("mirle 1.0.0.0"));

    // Without a version the last line is "mirle " alone.
    EXPECT_EQ(CAboutDlg::Text("").substr(CAboutDlg::Text("").rfind('\n') + 1), "mirle ");

    // The dialog is shown first so the simulated click reaches a visible button.
    dialog.show();
    auto* ok = dialog.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}
