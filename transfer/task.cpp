/*
 * Maps each task kind to the Japanese label the task manager shows.
 */
#include "transfer/task.h"

const char* TaskKindLabel(TaskKind kind) {
    switch (kind) {
        case TaskKind::Unknown:
            // Unknown breaks out to the shared fallback after the switch, which also catches any
            // out-of-range value cast to TaskKind.
            break;
        case TaskKind::Download:
            return "ダウンロード";
        case TaskKind::Upload:
            return "アップロード";
        case TaskKind::Move:
            return "移動";
        case TaskKind::Copy:
            return "コピー";
        case TaskKind::ChangeFolder:
            return "フォルダ移動";
        case TaskKind::Open:
            return "オープン";
        case TaskKind::Delete:
            return "削除";
        case TaskKind::MakeFolder:
            return "フォルダ作成";
    }
    return "不明";
}
