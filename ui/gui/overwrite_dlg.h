#pragma once

#include <QDialog>
#include <string>

#include "transfer/user_questions.h"

class QLineEdit;
class QPushButton;

// "上書き確認": asks whether to overwrite an existing file. The dialog's
// result is an OverwriteAnswer value, not a toolkit button id: "はい" (and
// Enter) 0, "キャンセル" (and Escape and the close box) 1, "いいえ" 2,
// "すべて上書き" 3. It keeps nothing between questions; the caller remembers
// "すべて上書き" for the rest of its task.
class COverwriteDlg : public QDialog {
    Q_OBJECT
public:
    explicit COverwriteDlg(QWidget* owner = nullptr);

    // The full path of the existing target; set before the dialog is shown.
    void SetPath(const std::string& path);
    const std::string& GetPath() const { return m_path; }

    // Shows the dialog modally and returns the answer. An OverwriteAnswer
    // queued in DialogScript is returned at once, without showing anything;
    // so is one for a question a worker puts.
    OverwriteAnswer RunModal();

    // Records the path of a question answered without a dialog, for LastPath.
    // Window thread only.
    static void NoteQuestion(const std::string& path);
    // The path of the last question asked, shown or answered by the hook.
    static std::string LastPath();

    QLineEdit* PathBox() const { return m_pathBox; }
    QPushButton* Button(OverwriteAnswer answer) const;

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string m_path;
    QLineEdit* m_pathBox;
    QPushButton* m_yes;
    QPushButton* m_all;
    QPushButton* m_no;
    QPushButton* m_cancel;
};
