/*
 * Asks whether an existing target is to be overwritten and returns the choice as an
 * OverwriteAnswer carried in the dialog's result code. Each button, along with Escape and the
 * close box, ends in done() with one of the four answers, so exec's value casts straight back. The
 * last path asked about is kept in one file-level string. Both SetPath and NoteQuestion set it,
 * the latter for questions answered without a dialog, and LastPath reads it.
 */
#include "ui/gui/overwrite_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/gui/transfer_dlg.h"
#include "widgets/dialog_script.h"
#include "widgets/qt_text.h"

namespace {

// Touched on the window thread only.
std::string g_lastPath;

}  // namespace

COverwriteDlg::COverwriteDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("上書き確認"));

    m_pathBox = new QLineEdit(this);
    m_pathBox->setObjectName(QStringLiteral("path"));
    m_pathBox->setReadOnly(true);
    m_pathBox->setAlignment(Qt::AlignRight);
    m_pathBox->setMinimumWidth(360);

    m_yes = new QPushButton(QStringLiteral("はい"), this);
    m_all = new QPushButton(QStringLiteral("すべて上書き"), this);
    m_no = new QPushButton(QStringLiteral("いいえ"), this);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_yes->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("上書きしてもよろしいですか？"), this));
    layout->addWidget(m_pathBox);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    for (QPushButton* button : {m_yes, m_all, m_no, m_cancel}) {
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    // Builds one slot per button, each closing the dialog with its own answer as the result code.
    const auto answerWith = [this](OverwriteAnswer answer) {
        return [this, answer] { done(static_cast<int>(answer)); };
    };
    connect(m_yes, &QPushButton::clicked, this, answerWith(OverwriteAnswer::Overwrite));
    connect(m_all, &QPushButton::clicked, this, answerWith(OverwriteAnswer::OverwriteAll));
    connect(m_no, &QPushButton::clicked, this, answerWith(OverwriteAnswer::Skip));
    connect(m_cancel, &QPushButton::clicked, this, answerWith(OverwriteAnswer::Cancel));
}

void COverwriteDlg::SetPath(const std::string& path) {
    m_path = path;
    // Recorded here as well, so LastPath also covers questions that do show the dialog.
    g_lastPath = path;
    // Scrolled now, and again in showEvent once the box has its final width.
    ShowPathEnd(m_pathBox, m_path);
}

OverwriteAnswer COverwriteDlg::RunModal() {
    // This value matters only as the slot TakeAnswer fills; when no answer is queued, the dialog
    // is shown.
    OverwriteAnswer answer = OverwriteAnswer::Cancel;
    if (DialogScript::TakeAnswer(answer)) {
        return answer;
    }
    // Every close path passes an OverwriteAnswer to done(), so the cast yields one of the four
    // values.
    return static_cast<OverwriteAnswer>(exec());
}

void COverwriteDlg::NoteQuestion(const std::string& path) {
    g_lastPath = path;
}

std::string COverwriteDlg::LastPath() {
    return g_lastPath;
}

QPushButton* COverwriteDlg::Button(OverwriteAnswer answer) const {
    switch (answer) {
        case OverwriteAnswer::Overwrite:
            return m_yes;
        case OverwriteAnswer::Cancel:
            return m_cancel;
        case OverwriteAnswer::Skip:
            return m_no;
        case OverwriteAnswer::OverwriteAll:
            return m_all;
    }
    // Reached only for a value outside the four enumerators.
    return nullptr;
}

void COverwriteDlg::accept() {
    // Any call to accept() answers Overwrite, the same as "はい".
    done(static_cast<int>(OverwriteAnswer::Overwrite));
}

void COverwriteDlg::reject() {
    // Escape and the close box stop the transfer, like "キャンセル". QDialog's
    // own reject would return 0, which here means "overwrite".
    done(static_cast<int>(OverwriteAnswer::Cancel));
}

void COverwriteDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Laid out only now: scroll the path's end into view for the real width.
    ShowPathEnd(m_pathBox, m_path);
    // Focus goes to "はい" so that Enter answers Overwrite.
    m_yes->setFocus();
}
