// The black <-> colour toggle of the blinking update notice and of the site link's hover effect.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>

#include <optional>

namespace rivavez::web {

// Remembers the font colour the program last gave a label. A label starts in the window's text
// colour, which is not "black" here even when the theme draws text in black: so the first toggle
// always makes the label black, and later toggles alternate between `other` and black.
class FontColourToggle {
public:
    explicit FontColourToggle(QColor other) : other_(other) {}

    void toggle(QLabel *label)
    {
        const QColor next = current_ == QColor(Qt::black) ? other_ : QColor(Qt::black);
        current_ = next;
        if (label) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, next);
            label->setPalette(palette);
        }
    }

    // Empty until the first toggle.
    std::optional<QColor> current() const { return current_; }

private:
    QColor other_;
    std::optional<QColor> current_;
};

} // namespace rivavez::web
