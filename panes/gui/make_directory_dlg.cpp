#include "panes/gui/make_directory_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/qt_text.h"

namespace {

// Set by tests: the next dialog's answer.
bool g_hasNextAnswer = false;
std::optional<std::string> g_nextAnswer;

}  // namespace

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
    if (g_hasNextAnswer) {
        g_hasNextAnswer = false;
        const std::optional<std::string> answer = std::move(g_nextAnswer);
        g_nextAnswer.reset();
        if (!answer) {
            return QDialog::Rejected;
        }
        m_name = *answer;
        return QDialog::Accepted;
    }
    m_nameEdit->setFocus();
    return exec();
}

void CMakeDirectoryDlg::accept() {
    m_name = FromQString(m_nameEdit->text());
    QDialog::accept();
}

void CMakeDirectoryDlg::SetNextAnswer(std::optional<std::string> name) {
    g_hasNextAnswer = true;
    g_nextAnswer = std::move(name);
}
