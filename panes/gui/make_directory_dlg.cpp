/*
 * Builds a name prompt with OK as its default button. DoModal first takes a queued scripted answer
 * and otherwise runs the dialog; accept copies the typed text into the stored name.
 */
#include "panes/gui/make_directory_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/dialog_script.h"
#include "widgets/qt_text.h"

CMakeDirectoryDlg::CMakeDirectoryDlg(QWidget* parent)
    : QDialog(parent), m_nameEdit(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("フォルダ作成"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("作成するフォルダの名前を入力して下さい"), this));
    m_nameEdit->setObjectName(QStringLiteral("name"));
    layout->addWidget(m_nameEdit);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_nameEdit->setFocus();
}

int CMakeDirectoryDlg::DoModal() {
    Answer answer;
    // A scripted answer skips showing the dialog; a missing name counts as a cancel and leaves the
    // stored name as it was.
    if (DialogScript::TakeAnswer(answer)) {
        if (!answer.name) {
            return QDialog::Rejected;
        }
        m_name = *answer.name;
        return QDialog::Accepted;
    }
    m_nameEdit->setFocus();
    return exec();
}

void CMakeDirectoryDlg::accept() {
    // Taken here, so GetName holds the text as it was when OK was pressed; a cancel never reaches
    // this and leaves the name unchanged.
    m_name = FromQString(m_nameEdit->text());
    QDialog::accept();
}
