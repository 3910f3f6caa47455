/*
 * Edits a copy of the saved hosts: the dialog builds its own SiteList from the hosts and
 * auto-connect index passed in, and CSiteListCtrl shows that same m_list. Each button changes
 * m_list first, then tells the control (HostAppended, HostsRemoved or RedrawAll), then selects a
 * row again. UpdateButtons follows selection changes and model resets, so Edit, Delete and Connect
 * are usable only while a row is selected. Connect, which is the default button, and the control's
 * queued double-click request both store the first selected row in m_chosenIndex and accept. Close
 * rejects, which leaves m_chosenIndex at -1.
 */
#include "ui/gui/site_list_dlg.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "ui/gui/site_list_ctrl.h"
#include "ui/gui/site_property_sheet.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"

CSiteListDlg::CSiteListDlg(std::vector<Host> hosts, int autoConnect,
                           std::string currentRemoteFolder, QWidget* parent)
    : QDialog(parent),
      m_list(std::move(hosts), autoConnect),
      m_currentRemoteFolder(std::move(currentRemoteFolder)),
      m_listCtrl(new CSiteListCtrl(m_list, this)),
      m_new(new QPushButton(QStringLiteral("新規ホスト..."), this)),
      m_edit(new QPushButton(QStringLiteral("設定変更..."), this)),
      m_delete(new QPushButton(QStringLiteral("削除..."), this)),
      m_autoConnect(new QPushButton(QStringLiteral("自動接続"), this)),
      m_connect(new QPushButton(QStringLiteral("接続"), this)),
      m_close(new QPushButton(QStringLiteral("閉じる"), this)) {
    setWindowTitle(QStringLiteral("ホスト一覧"));
    setSizeGripEnabled(true);
    // Only 接続 may take Enter. The other buttons lose auto-default, so Enter still connects while
    // one of them has focus.
    for (QPushButton* button : {m_new, m_edit, m_delete, m_autoConnect, m_close}) {
        button->setAutoDefault(false);
    }
    m_connect->setDefault(true);

    // The list grows with the dialog; the button column keeps its size and
    // follows the right edge, "接続" and "閉じる" the bottom right corner.
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_new);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_autoConnect);
    // The stretch pushes 接続 and 閉じる to the bottom of the column.
    buttons->addStretch(1);
    buttons->addWidget(m_connect);
    buttons->addWidget(m_close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_listCtrl, 1);
    layout->addLayout(buttons);
    resize(380, 270);

    connect(m_new, &QPushButton::clicked, this, &CSiteListDlg::OnNewHost);
    connect(m_edit, &QPushButton::clicked, this, &CSiteListDlg::OnEditHost);
    connect(m_delete, &QPushButton::clicked, this, &CSiteListDlg::OnDeleteHost);
    connect(m_autoConnect, &QPushButton::clicked, this, &CSiteListDlg::OnToggleAutoConnect);
    connect(m_connect, &QPushButton::clicked, this, &CSiteListDlg::OnConnect);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Posted, as the button would be: the double click finishes first.
    connect(m_listCtrl, &CSiteListCtrl::ConnectRequested, this, &CSiteListDlg::OnConnect,
            Qt::QueuedConnection);

    connect(m_listCtrl->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CSiteListDlg::UpdateButtons);
    // A model reset can change what is selected, so the buttons are counted again then as well.
    connect(m_listCtrl->model(), &QAbstractItemModel::modelReset, this,
            &CSiteListDlg::UpdateButtons);
    const int autoConnectRow = m_list.AutoConnect();
    // With 3 hosts, an auto-connect index of -1 or 5 falls back to row 0. With no hosts,
    // SelectHost(0) is out of range and does nothing.
    SelectHost(autoConnectRow >= 0 && autoConnectRow < m_list.Count() ? autoConnectRow : 0);
    // Called directly because SelectHost selects nothing on an empty list, so no signal would come
    // to disable the buttons.
    UpdateButtons();

    m_listCtrl->setFocus();
}

void CSiteListDlg::SelectHost(int row) {
    if (row < 0 || row >= m_list.Count()) {
        return;
    }
    const QModelIndex index = m_listCtrl->model()->index(row, 0);
    // ClearAndSelect makes this row the current row and the only selected one, so FirstSelectedRow
    // returns it.
    m_listCtrl->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_listCtrl->scrollTo(index);
}

void CSiteListDlg::UpdateButtons() {
    const bool selected = m_listCtrl->FirstSelectedRow() >= 0;
    m_edit->setEnabled(selected);
    m_delete->setEnabled(selected);
    m_connect->setEnabled(selected);
}

void CSiteListDlg::OnNewHost() {
    // A new host gets no current folder, so "現在のフォルダ" has nothing to fill in.
    CSitePropertySheet sheet(Host{}, std::string(), this);
    if (DialogScript::Exec(sheet) != QDialog::Accepted) {
        return;
    }
    m_list.Append(sheet.GetHost());
    // The control must learn of the new row before SelectHost asks its model for that index.
    m_listCtrl->HostAppended();
    SelectHost(m_list.Count() - 1);
}

void CSiteListDlg::OnEditHost() {
    const int row = m_listCtrl->FirstSelectedRow();
    if (row < 0 || row >= m_list.Count()) {
        return;
    }
    // The sheet edits its own copy; m_list is replaced only when the sheet is accepted.
    CSitePropertySheet sheet(m_list.Hosts()[static_cast<std::size_t>(row)], m_currentRemoteFolder,
                             this);
    if (DialogScript::Exec(sheet) != QDialog::Accepted) {
        return;
    }
    m_list.Replace(row, sheet.GetHost());
    m_listCtrl->RedrawAll();
}

void CSiteListDlg::OnDeleteHost() {
    const int row = m_listCtrl->FirstSelectedRow();
    if (row < 0) {
        return;
    }
    // Any answer but Ok keeps the host.
    if (MessageBox::Ask(this, QString::fromUtf8(kDeleteQuestion),
                        QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
        return;
    }
    m_list.Remove(row);
    m_listCtrl->HostsRemoved();
    // The host that took the deleted one's place, or the new last one.
    SelectHost(row < m_list.Count() ? row : m_list.Count() - 1);
}

void CSiteListDlg::OnToggleAutoConnect() {
    // The auto-connect index lives in m_list; every row is repainted after it changes.
    m_list.ToggleAutoConnect(m_listCtrl->SelectionMark());
    m_listCtrl->RedrawAll();
}

void CSiteListDlg::OnConnect() {
    const int row = m_listCtrl->FirstSelectedRow();
    if (row < 0) {
        return;
    }
    // The caller reads this through ChosenIndex after an Accepted result.
    m_chosenIndex = row;
    accept();
}
