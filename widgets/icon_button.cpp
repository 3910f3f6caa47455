/*
 * Draws the program's two folder icons with QPainter paths and paints CIconButton. LoadProgramIcon
 * renders DrawIcon at 16 and 32 pixels into one QIcon; SetIconId stores that icon, and the setters
 * record size, side, colour and font and schedule a repaint. paintEvent draws the face, centres
 * icon and text as one block, shifts both one pixel while held, embosses the icon when disabled
 * and adds the focus and pressed frames last, over the rest.
 */
#include "widgets/icon_button.h"

#include <qdrawutil.h>

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <utility>

namespace {

// Used wherever an icon dimension is 0 or less, in both sizeHint and paintEvent.
constexpr int kDefaultIconSize = 32;
constexpr int kTextGap = 4;

// A manila folder filling a square of `size` pixels.
void DrawFolder(QPainter& painter, int size) {
    // Shapes sit on a 16-unit grid scaled by u; at size 32, u is 2 and the body rectangle starts
    // at (3, 10) with size 26 by 17.
    const qreal u = size / 16.0;
    const QColor outline(150, 110, 20);
    painter.setPen(QPen(outline, u));
    painter.setBrush(QColor(230, 185, 70));
    QPainterPath tab;
    tab.moveTo(1.5 * u, 3.5 * u);
    tab.lineTo(6 * u, 3.5 * u);
    tab.lineTo(7.5 * u, 5 * u);
    tab.lineTo(1.5 * u, 5 * u);
    tab.closeSubpath();
    painter.drawPath(tab);
    painter.setBrush(QColor(250, 210, 100));
    painter.drawRect(QRectF(1.5 * u, 5 * u, 13 * u, 8.5 * u));
}

// A green arrow pointing up, over the right half of the folder.
void DrawUpArrow(QPainter& painter, int size) {
    // Tip at (10.5, 1) on the 16-unit grid, head 9 units wide at y 6, shaft from x 8.5 to 12.5
    // down to y 11.
    const qreal u = size / 16.0;
    painter.setPen(QPen(QColor(0, 100, 0), u * 0.75));
    painter.setBrush(QColor(40, 170, 40));
    QPainterPath arrow;
    arrow.moveTo(10.5 * u, 1 * u);
    arrow.lineTo(15 * u, 6 * u);
    arrow.lineTo(12.5 * u, 6 * u);
    arrow.lineTo(12.5 * u, 11 * u);
    arrow.lineTo(8.5 * u, 11 * u);
    arrow.lineTo(8.5 * u, 6 * u);
    arrow.lineTo(6 * u, 6 * u);
    arrow.closeSubpath();
    painter.drawPath(arrow);
}

QPixmap DrawIcon(std::uint16_t iconId, int size) {
    QPixmap pixmap(size, size);
    // Transparent outside the shapes, so DrawEmbossed's alpha mask holds just the drawn icon.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both icons share the folder; the up icon adds the arrow on top of it.
    DrawFolder(painter, size);
    if (iconId == kIconUpFolder) {
        DrawUpArrow(painter, size);
    }
    return pixmap;
}

// The disabled look: the icon's shape stamped in the highlight colour one
// pixel down and right, and again in the shadow colour on top, so it reads
// as pressed into the button face. The colours of the enabled group: the
// disabled group's shadow is too faint to show the shape.
void DrawEmbossed(QPainter& painter, const QPoint& at, const QPixmap& pixmap,
                  const QPalette& palette) {
    // The mask follows the icon's alpha channel, so only the drawn shape is stamped.
    const QBitmap shape = QBitmap::fromImage(pixmap.toImage().createAlphaMask());
    const std::pair<QPoint, QColor> stamps[] = {
        {QPoint(1, 1), palette.color(QPalette::Active, QPalette::Light)},
        {QPoint(0, 0), palette.color(QPalette::Active, QPalette::Dark)},
    };
    QPixmap stamp(pixmap.size());
    for (const auto& [offset, colour] : stamps) {
        // Each stamp is a solid pixmap cut to the shape; the light one goes first so the dark one
        // covers all but its lower-right edge.
        stamp.fill(colour);
        stamp.setMask(shape);
        painter.drawPixmap(at + offset, stamp);
    }
}

}  // namespace

QIcon LoadProgramIcon(std::uint16_t iconId) {
    if (iconId != kIconUpFolder && iconId != kIconFolder) {
        return {};
    }
    QIcon icon;
    // Two sizes let QIcon::pixmap pick the nearer one for the size requested.
    icon.addPixmap(DrawIcon(iconId, 16));
    icon.addPixmap(DrawIcon(iconId, 32));
    return icon;
}

CIconButton::CIconButton(QWidget* parent) : QAbstractButton(parent) {
    // A style answering 0 or less keeps the 32 by 32 default.
    const int standard = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    if (standard > 0) {
        m_iconWidth = standard;
        m_iconHeight = standard;
    }
    // Captured once here; later palette changes do not reach it unless SetTextColor is called.
    m_textColor = palette().color(QPalette::ButtonText);
    setFocusPolicy(Qt::StrongFocus);
}

void CIconButton::SetIconId(std::uint16_t iconId) {
    m_iconId = iconId;
    m_loadedIcon = LoadProgramIcon(iconId);
    update();
}

void CIconButton::SetButtonIcon(const QIcon& icon) {
    m_loadedIcon = icon;
    update();
}

void CIconButton::SetIconSize(int width, int height) {
    m_iconWidth = width;
    m_iconHeight = height;
    update();
}

void CIconButton::SetIconRight(bool right) {
    m_iconRight = right;
    update();
}

void CIconButton::SetTextColor(const QColor& colour) {
    m_textColor = colour;
    update();
}

void CIconButton::SetTextFont(const QFont& font) {
    m_font = font;
    // The font changes the text width, and so sizeHint.
    updateGeometry();
    update();
}

QSize CIconButton::sizeHint() const {
    const int width = m_iconWidth > 0 ? m_iconWidth : kDefaultIconSize;
    const int height = m_iconHeight > 0 ? m_iconHeight : kDefaultIconSize;
    // 3 pixels of margin on each side. With a 32-pixel icon and 40-pixel text: 38 + 4 + 40 = 82
    // wide, at least 38 high.
    QSize size(width + 6, height + 6);
    if (!text().isEmpty()) {
        const QFontMetrics metrics(m_font.value_or(font()));
        size.rwidth() += kTextGap + metrics.horizontalAdvance(text());
        size.setHeight(std::max(size.height(), metrics.height() + 6));
    }
    return size;
}

void CIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    const QPalette& colours = palette();
    const bool pressed = isDown();

    // The face and the push-button frame, pushed in while held.
    qDrawWinButton(&painter, area, colours, pressed, &colours.brush(QPalette::Button));

    const int iconWidth = m_iconWidth > 0 ? m_iconWidth : kDefaultIconSize;
    const int iconHeight = m_iconHeight > 0 ? m_iconHeight : kDefaultIconSize;
    const QString label = text();
    const QFont textFont = m_font.value_or(font());
    const int textWidth = label.isEmpty() ? 0 : QFontMetrics(textFont).horizontalAdvance(label);
    const int contentWidth = iconWidth + (label.isEmpty() ? 0 : kTextGap + textWidth);

    // Icon and text are centred as one block: in a button 100 pixels wide, a 32-pixel icon and
    // 40-pixel text make 32 + 4 + 40 = 76, so the block starts at x 12.
    QPoint iconAt((area.width() - contentWidth) / 2, (area.height() - iconHeight) / 2);
    if (label.isEmpty()) {
        iconAt.setX((area.width() - iconWidth) / 2);
    } else if (m_iconRight) {
        // With the icon on the right it moves past the text: 12 + 40 + 4 = 56, and the text then
        // starts at 56 - 4 - 40 = 12.
        iconAt.rx() += textWidth + kTextGap;
    }
    if (pressed) {
        // The press offset also moves the text, whose position is taken from iconAt.
        iconAt += QPoint(1, 1);
    }
    if (!m_loadedIcon.isNull()) {
        // QIcon may hand back a pixmap of another size than asked for, so it is scaled to exactly
        // the set size, aspect ratio ignored.
        const QPixmap pixmap = m_loadedIcon.pixmap(QSize(iconWidth, iconHeight), 1.0);
        const QPixmap sized = pixmap.size() == QSize(iconWidth, iconHeight)
                                  ? pixmap
                                  : pixmap.scaled(iconWidth, iconHeight, Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation);
        if (isEnabled()) {
            painter.drawPixmap(iconAt, sized);
        } else {
            DrawEmbossed(painter, iconAt, sized, colours);
        }
    }

    if (!label.isEmpty()) {
        int textX =
            m_iconRight ? iconAt.x() - kTextGap - textWidth : iconAt.x() + iconWidth + kTextGap;
        painter.setFont(textFont);
        painter.setPen(isEnabled() ? m_textColor
                                   : colours.color(QPalette::Disabled, QPalette::ButtonText));
        // The rectangle spans the full height so AlignVCenter centres the text on the button;
        // TextShowMnemonic underlines the character after & instead of drawing the &.
        painter.drawText(QRect(textX, 0, textWidth, area.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, label);
    }

    if (hasFocus()) {
        painter.setPen(colours.color(QPalette::Shadow));
        painter.setBrush(Qt::NoBrush);
        // Shortened by one so the 1-pixel pen stays inside the widget on the right and bottom.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Inset 4 pixels, inside the button frame.
        focus.rect = area.adjusted(4, 4, -4, -4);
        focus.backgroundColor = colours.color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }

    if (pressed) {
        // The sunken edge: dark along the left and top, light along the right
        // and bottom.
        const QRect edge = area.adjusted(0, 0, -1, -1);
        painter.setPen(colours.color(QPalette::Shadow));
        painter.drawLine(edge.topLeft(), edge.topRight());
        painter.drawLine(edge.topLeft(), edge.bottomLeft());
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(edge.bottomLeft(), edge.bottomRight());
        painter.drawLine(edge.topRight(), edge.bottomRight());
    }
}
