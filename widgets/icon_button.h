#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <cstdint>
#include <optional>

// The program's own icons, by the numbers the windows use for them.
inline constexpr std::uint16_t kIconUpFolder = 141;  // a folder with a green upward arrow
inline constexpr std::uint16_t kIconFolder = 156;    // a folder

// One of the icons above, drawn at 16 and 32 pixels; a null icon for any other
// number.
QIcon LoadProgramIcon(std::uint16_t iconId);

// A push button that shows an icon centred on a button face: pushed in while
// held (the icon one pixel to the right and down), embossed grey while
// disabled, with a dark frame and a focus rectangle while it has the focus.
// The panes' up and folder buttons have no text; text, when set, is drawn
// beside the icon with its "&" mnemonic.
class CIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CIconButton(QWidget* parent = nullptr);

    // Sets the icon by its number; an unknown number leaves the button without one.
    void SetIconId(std::uint16_t iconId);
    // Any icon, for callers with icons of their own.
    void SetButtonIcon(const QIcon& icon);
    // The size the icon is drawn at; 0 draws as 32. Initially the style's
    // large icon size.
    void SetIconSize(int width, int height);
    // False (the default) puts the icon left of any text, true right of it.
    void SetIconRight(bool right);
    void SetTextColor(const QColor& colour);
    void SetTextFont(const QFont& font);

    std::uint16_t GetIconId() const { return m_iconId; }
    QSize GetIconSize() const { return QSize(m_iconWidth, m_iconHeight); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_iconRight = false;
    int m_iconWidth = 32;
    int m_iconHeight = 32;
    std::uint16_t m_iconId = 0;
    QColor m_textColor;
    std::optional<QFont> m_font;
    QIcon m_loadedIcon;
};
