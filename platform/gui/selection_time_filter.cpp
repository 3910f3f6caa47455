#include "platform/gui/selection_time_filter.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdint>
#include <cstring>

namespace {

// Some file managers ask for a drag's data with a timestamp that is not the
// X server's (seconds since 1970 instead of the server's milliseconds). The
// toolkit takes every request's time as the newest server time it has seen,
// so its later drags claim the drag selection "in the future", the server
// ignores the claim, and no drag from this program can hand over its data
// any more. A request time far ahead of the server's clock is set back to
// just before the newest server time seen: the toolkit's clock stays as it
// was, and the request still matches none of its drags by time, as the
// made-up time did (CurrentTime would instead hand out the data of a drag
// still under way, which the remote pane renders only at the drop).
class CBogusSelectionTimeFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || message == nullptr) {
            return false;
        }
        auto* bytes = static_cast<unsigned char*>(message);
        // Sent events (high bit) carry whatever time their sender chose.
        if ((bytes[0] & 0x80) != 0) {
            return false;
        }
        switch (bytes[0]) {
            case kKeyPress:
            case kKeyRelease:
            case kButtonPress:
            case kButtonRelease:
            case kMotionNotify:
            case kEnterNotify:
            case kLeaveNotify:
                Sample(ReadTime(bytes, 4));
                break;
            case kPropertyNotify:
                Sample(ReadTime(bytes, 12));
                break;
            case kSelectionRequest:
                if (m_sampled) {
                    const std::uint32_t estimate =
                        m_serverTime + static_cast<std::uint32_t>(m_sinceSample.elapsed());
                    const std::uint32_t time = ReadTime(bytes, 4);
                    if (static_cast<std::int32_t>(time - estimate) > kSlackMs) {
                        const std::uint32_t past = m_serverTime - 1;
                        std::memcpy(bytes + 4, &past, sizeof past);
                    }
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    // Core X11 event codes; the time sits at a fixed offset in each.
    static constexpr int kKeyPress = 2;
    static constexpr int kKeyRelease = 3;
    static constexpr int kButtonPress = 4;
    static constexpr int kButtonRelease = 5;
    static constexpr int kMotionNotify = 6;
    static constexpr int kEnterNotify = 7;
    static constexpr int kLeaveNotify = 8;
    static constexpr int kPropertyNotify = 28;
    static constexpr int kSelectionRequest = 30;
    static constexpr std::int32_t kSlackMs = 60 * 1000;

    static std::uint32_t ReadTime(const unsigned char* bytes, int offset) {
        std::uint32_t time = 0;
        std::memcpy(&time, bytes + offset, sizeof time);
        return time;
    }

    // Times the server itself stamped, with the moment they arrived: the
    // server's clock runs in milliseconds from there.
    void Sample(std::uint32_t time) {
        if (time == 0) {
            return;
        }
        m_serverTime = time;
        m_sinceSample.restart();
        m_sampled = true;
    }

    std::uint32_t m_serverTime = 0;
    QElapsedTimer m_sinceSample;
    bool m_sampled = false;
};

}  // namespace

void InstallBogusSelectionTimeFilter(QCoreApplication& application) {
    // One filter for the process, whatever the number of calls; it lives as
    // long as the application delivers events.
    static CBogusSelectionTimeFilter* filter = nullptr;
    if (filter == nullptr) {
        filter = new CBogusSelectionTimeFilter;
        application.installNativeEventFilter(filter);
    }
}
