/*
 * Supplies the framework's resource source: the one registered through SetFrameworkResources, or a
 * built-in one that answers every request as missing. The shared helpers of CResourceSource build
 * texts, list lines, icons and cursors on top of the virtual String and Image of whichever source
 * is in use.
 */
#include "resource_source.h"

#include "qx_schui.h"

namespace {

// Answers every request empty, so code using FrameworkResources needs no null check.
class CEmptySource final : public CResourceSource {
public:
    std::string String(unsigned) const override { return {}; }
    const QxSchuiMenuItem* Menu(unsigned, int& count) const override {
        count = 0;
        return nullptr;
    }
    const QxSchuiAccelerator* Accelerators(unsigned, int& count) const override {
        count = 0;
        return nullptr;
    }
    const QxSchuiDialog* Dialog(unsigned) const override { return nullptr; }
    QPixmap Image(unsigned, unsigned, int*, int*) const override { return {}; }
};

const CEmptySource gEmpty;
const CResourceSource* gSource = nullptr;

} // namespace

const CResourceSource& FrameworkResources() {
    return gSource != nullptr ? *gSource : gEmpty;
}

void SetFrameworkResources(const CResourceSource* source) {
    gSource = source;
}

std::vector<std::string> CResourceSource::Lines(unsigned id) const {
    std::string text = String(id);
    // Adding the break first lets the last line end like the others: "a\nb" and "a\nb\n" both give
    // "a" and "b", "a\n\nb" keeps an empty middle item, and an empty string gives no lines.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

QString CResourceSource::Line(unsigned id, std::size_t index) const {
    const auto lines = Lines(id);
    return index < lines.size() ? QString::fromStdString(lines[index]) : QString();
}

QPixmap CResourceSource::Bitmap(unsigned id) const {
    return Image(QXSCHUI_BITMAP, id, nullptr, nullptr);
}

QIcon CResourceSource::Icon(unsigned id) const {
    const QPixmap pixmap = Image(QXSCHUI_ICON_IMAGE, id, nullptr, nullptr);
    // A missing image gives a null icon rather than an icon wrapped around an empty pixmap.
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QCursor CResourceSource::Cursor(unsigned id) const {
    int hotX = 0;
    int hotY = 0;
    // Only cursors ask for the hot spot, which stays at 0,0 if the source does not set it.
    const QPixmap pixmap = Image(QXSCHUI_CURSOR, id, &hotX, &hotY);
    return pixmap.isNull() ? QCursor() : QCursor(pixmap, hotX, hotY);
}
