#include "panes/gui/file_ole_data_source.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <algorithm>

#include "panes/gui/file_list_ctrl.h"

namespace {

QString MimeType(const char* name) {
    return QString::fromLatin1(name);
}

QByteArray ToBytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromBytes(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

const QEvent::Type CFileOleDataSource::kPrepareDragFilesEvent =
    static_cast<QEvent::Type>(QEvent::User + static_cast<int>(WM_APP + 7));

CFileOleDataSource::CFileOleDataSource(CFileListCtrl* owner) : m_owner(owner) {}

CFileOleDataSource::~CFileOleDataSource() {
    // Deleted from within its own wait (the drag that owned it has ended):
    // the wait must not go on for an object that is gone.
    if (m_waitLoop != nullptr) {
        m_waitLoop->quit();
    }
}

void CFileOleDataSource::SetRenderDone(int done) {
    m_renderDone = done;
    if (done != 0 && m_waitLoop != nullptr) {
        m_waitLoop->quit();
    }
}

void CFileOleDataSource::SetEntryList(const std::vector<std::string>& paths, bool cut) {
    m_entryPaths = paths;
    m_cut = cut;
    setData(MimeType(kEntryListMimeType), ToBytes(BuildEntryListBlock(paths, cut)));
}

void CFileOleDataSource::SetShellFileList(const std::vector<std::string>& paths) {
    m_shellFileListDelayed = false;
    setData(MimeType(kUriListMimeType), ToBytes(EncodeUriList(paths)));
}

void CFileOleDataSource::DelayShellFileList() {
    removeFormat(MimeType(kUriListMimeType));
    m_shellFileListDelayed = true;
}

QStringList CFileOleDataSource::formats() const {
    QStringList list = QMimeData::formats();
    const QString uriList = MimeType(kUriListMimeType);
    if (m_shellFileListDelayed && !list.contains(uriList)) {
        list.append(uriList);
    }
    return list;
}

bool CFileOleDataSource::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

QVariant CFileOleDataSource::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType == MimeType(kUriListMimeType) && m_shellFileListDelayed &&
        !QMimeData::formats().contains(mimeType)) {
        // The object may be deleted during the wait; nothing of it is
        // touched afterwards then.
        QPointer<const CFileOleDataSource> self(this);
        if (!const_cast<CFileOleDataSource*>(this)->RenderShellFileList() || self.isNull()) {
            return {};
        }
    }
    return QMimeData::retrieveData(mimeType, type);
}

bool CFileOleDataSource::RenderShellFileList() {
    if (m_rendering || m_owner.isNull() || !m_renderPending ||
        (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        return false;
    }
    m_rendering = true;
    QPointer<CFileOleDataSource> self(this);
    QCoreApplication::postEvent(m_owner, new PrepareDragFilesEvent(this));
    m_renderDone = 0;
    {
        QEventLoop loop;
        m_waitLoop = &loop;
        // The pane that would set the render done may go meanwhile.
        QObject::connect(m_owner, &QObject::destroyed, &loop, &QEventLoop::quit);
        // Ended by SetRenderDone, by the owner's or this object's end, or by
        // the application's quit, which ends every event loop of the thread,
        // the main loop included, so the application still ends.
        loop.exec();
        if (self.isNull()) {
            return false;
        }
        m_waitLoop = nullptr;
    }
    m_rendering = false;
    m_renderPending = false;
    // Every later request is answered from the stored list; so is this one.
    setData(MimeType(kUriListMimeType), ToBytes(EncodeUriList(m_filePaths)));
    return true;
}

bool HasEntryList(const QMimeData* data) {
    return data != nullptr && data->hasFormat(MimeType(kEntryListMimeType));
}

bool ReadEntryList(const QMimeData* data, EntryList& list) {
    list = EntryList();
    if (!HasEntryList(data)) {
        return false;
    }
    if (const auto* own = qobject_cast<const CFileOleDataSource*>(data)) {
        list.cut = own->IsCut();
        list.paths = own->GetEntryPaths();
        return true;
    }
    if (!ParseEntryListBlock(FromBytes(data->data(MimeType(kEntryListMimeType))), list)) {
        return false;
    }
    // A path that fills its record may be the cut-off beginning of a longer
    // one, naming some other entry or none: it is not acted on.
    list.paths.erase(std::remove_if(list.paths.begin(), list.paths.end(), MayBeCutEntryPath),
                     list.paths.end());
    return true;
}

bool HasShellFileList(const QMimeData* data) {
    return data != nullptr && (data->hasFormat(MimeType(kUriListMimeType)) ||
                               data->hasFormat(MimeType(kGnomeCopiedFilesMimeType)));
}

std::vector<std::string> ReadShellFileList(const QMimeData* data, bool* cut) {
    if (cut != nullptr) {
        *cut = false;
    }
    if (data == nullptr) {
        return {};
    }
    bool gnomeCut = false;
    std::vector<std::string> gnomePaths;
    const bool gnome =
        data->hasFormat(MimeType(kGnomeCopiedFilesMimeType)) &&
        DecodeGnomeCopiedFiles(FromBytes(data->data(MimeType(kGnomeCopiedFilesMimeType))), gnomeCut,
                               gnomePaths);
    if (cut != nullptr) {
        *cut = gnome ? gnomeCut
                     : data->hasFormat(MimeType(kKdeCutSelectionMimeType)) &&
                           DecodeKdeCutSelection(
                               FromBytes(data->data(MimeType(kKdeCutSelectionMimeType))));
    }
    if (data->hasFormat(MimeType(kUriListMimeType))) {
        return DecodeUriList(FromBytes(data->data(MimeType(kUriListMimeType))));
    }
    return gnomePaths;
}
