// Every dialog speaks Japanese: the program's own message boxes label their
// buttons themselves, and Qt's own dialogs take Qt's Japanese catalogue.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <memory>

#include "ui/gui/qt_translations.h"
#include "widgets/message_box.h"

namespace {

QString TextOf(QMessageBox& box, QMessageBox::StandardButton which) {
    QAbstractButton* button = box.button(which);
    return button != nullptr ? button->text() : QStringLiteral("(missing)");
}

}  // namespace

// Runs before any catalogue is installed in this process, as on a system
// without Qt's translations.
TEST(Language, MessageBoxButtonsReadJapaneseWithoutQtsCatalogue) {
    const auto yesNo = MessageBox::Build(nullptr, QStringLiteral("q"),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    EXPECT_EQ(TextOf(*yesNo, QMessageBox::Yes), QStringLiteral("はい"));
    EXPECT_EQ(TextOf(*yesNo, QMessageBox::No), QStringLiteral("いいえ"));
    EXPECT_EQ(yesNo->windowTitle(), QStringLiteral("mirle"));

    const auto okCancel = MessageBox::Build(
        nullptr, QStringLiteral("q"), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning);
    EXPECT_EQ(TextOf(*okCancel, QMessageBox::Ok), QStringLiteral("OK"));
    EXPECT_EQ(TextOf(*okCancel, QMessageBox::Cancel), QStringLiteral("キャンセル"));
    EXPECT_EQ(okCancel->buttons().size(), 2);
}

TEST(Language, QtsOwnDialogsSpeakJapaneseOnceTheCatalogueIsInstalled) {
    ASSERT_TRUE(InstallQtTranslations(*QCoreApplication::instance()))
        << "Qt's Japanese catalogue (qt6-translations-l10n) is not installed";

    // The buttons of Qt's button boxes, as the folder and file choosers use.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));

    // Qt's own file chooser, as shown where the desktop offers none.
    QFileDialog chooser(nullptr, QString(), QDir::tempPath());
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    const QList<QPushButton*> pushButtons = chooser.findChildren<QPushButton*>();
    QStringList texts;
    for (QPushButton* button : pushButtons) {
        texts << button->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("キャンセル"))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel"))) << texts.join(u'|').toStdString();
    EXPECT_NE(chooser.labelText(QFileDialog::LookIn), QStringLiteral("Look in:"));
}
