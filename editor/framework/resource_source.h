#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <string>
#include <vector>

struct QxSchuiDialog;
struct QxSchuiMenuItem;
struct QxSchuiAccelerator;

// Where the framework takes every text, menu, key table, dialog layout and image from, by
// number. Each windowed program gives the framework its own source once at start-up (the
// editor its resource library); until then, and for whatever a source lacks, the answers
// are empty.
class CResourceSource {
public:
    virtual ~CResourceSource() = default;

    // String `id`, empty when missing.
    virtual std::string String(unsigned id) const = 0;
    // Menu or key table `id`: its entries and their count; null (count 0) when missing.
    virtual const QxSchuiMenuItem* Menu(unsigned id, int& count) const = 0;
    virtual const QxSchuiAccelerator* Accelerators(unsigned id, int& count) const = 0;
    // Dialog layout `id`, or null.
    virtual const QxSchuiDialog* Dialog(unsigned id) const = 0;
    // Image `id` of `kind` (the QXSCHUI_ image kinds); a null pixmap when missing.
    virtual QPixmap Image(unsigned kind, unsigned id, int* hotX, int* hotY) const = 0;

    // The program's title (message box captions) and icon (dialogs that show it).
    virtual std::string ApplicationTitle() const { return String(2); }
    virtual QIcon ApplicationIcon() const { return Icon(2); }

    QString Text(unsigned id) const { return QString::fromStdString(String(id)); }
    // The lines of a list string; a final line break is added first when missing, and
    // each complete line is one item.
    std::vector<std::string> Lines(unsigned id) const;
    // Line `index` of list string `id`, or empty.
    QString Line(unsigned id, std::size_t index) const;
    QPixmap Bitmap(unsigned id) const;
    QIcon Icon(unsigned id) const;
    QCursor Cursor(unsigned id) const;
};

// The source the program gave the framework; an empty one when none was given.
const CResourceSource& FrameworkResources();
// Gives the framework its source (null: none). The source must outlive its use.
void SetFrameworkResources(const CResourceSource* source);
